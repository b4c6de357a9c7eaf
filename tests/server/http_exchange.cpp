/*
 * Two ways to query a test server, each giving an HttpAnswer with a status, headers keyed in
 * lowercase and a body. send goes through QNetworkAccessManager and waits in a local event loop
 * until the reply finishes. sendRaw writes a hand-built HTTP/1.1 request on a TCP socket, so the
 * target goes out exactly as given, and parses the response itself.
 */
#include "tests/server/http_exchange.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

namespace tv::test {

HttpAnswer send(const QByteArray &method, const QString &url, const QByteArray &body,
                int transferTimeoutMs)
{
    // A manager per request: no connection is reused, so a dropped connection is not retried.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // A 3xx answer comes back as it is instead of being followed, and AlwaysNetwork keeps any
    // cache out of the answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setTransferTimeout(transferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only if finished has not been emitted yet; after that, exec would wait for a
    // signal that never comes.
    if (!reply->isFinished())
        loop.exec();

    HttpAnswer answer;
    // Without an HTTP response, such as on a refused connection, the attribute is invalid and
    // status becomes 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->error();
    answer.body = reply->readAll();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        answer.headers.insert(name.toLower(), value);
    return answer;
}

HttpAnswer sendRaw(const QString &base, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body)
{
    HttpAnswer answer;
    const QUrl url(base);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(10000))
        return answer;
    // Connection: close makes the server end the connection after answering, which ends the read
    // loop below.
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host().toUtf8()
                 + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray data;
    const QDeadlineTimer deadline(30000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(1000);
        data += socket.readAll();
    }
    data += socket.readAll();

    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    // Lines split on '\n' keep their '\r', which trimmed removes. The status line "HTTP/1.1 200
    // OK" gives "200" as its second word.
    const QList<QByteArray> lines = data.left(end).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    // The body is taken as received, with no chunked decoding and no Content-Length check.
    answer.body = data.mid(end + 4);
    return answer;
}

} // namespace tv::test
