/*
 * Sends one hand-built HTTP/1.1 request over a blocking QSslSocket, in plain text or over TLS
 * according to the scheme of base, then reads until the server closes or the 30-second limit runs
 * out. The raw reply is split at its first blank line into a status code, lower-cased headers and
 * a body. Any failure before a complete header block arrives leaves the answer at status 0.
 */
#include "tests/support/raw_http.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

namespace tv::test {

namespace {
constexpr int kTimeoutMs = 30000;
} // namespace

HttpAnswer sendRaw(const QString &base, const QByteArray &method, const QByteArray &target,
                   const QByteArray &body, const QString &fromAddress, const QString &caFile)
{
    HttpAnswer answer;
    const QUrl url(base);
    if (!url.isValid() || url.port() <= 0)
        return answer;
    QSslSocket socket;
    if (!fromAddress.isEmpty() && !socket.bind(QHostAddress(fromAddress)))
        return answer;
    if (url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!caFile.isEmpty())
            tls.addCaCertificates(caFile);
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted(url.host(), quint16(url.port()));
        if (!socket.waitForEncrypted(kTimeoutMs))
            return answer;
    } else {
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(kTimeoutMs))
            return answer;
    }
    // "Connection: close" is what lets the read loop below end as soon as the server hangs up,
    // rather than running until the deadline.
    socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host().toUtf8()
                 + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QByteArray data;
    const QDeadlineTimer deadline(kTimeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        data += socket.readAll();
    }
    data += socket.readAll();

    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    const QList<QByteArray> lines = data.left(end).split('\n');
    // The status is the second space-separated word of the first line, so "HTTP/1.1 404 Not Found"
    // gives 404. A first line without that word gives 0.
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // colon > 0 skips lines that have no colon or that start with one.
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                  lines[i].mid(colon + 1).trimmed());
    }
    // The body starts just past the four bytes of the "\r\n\r\n" separator.
    answer.body = data.mid(end + 4);
    return answer;
}

} // namespace tv::test
