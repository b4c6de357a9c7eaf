/*
 * Makes a blocking HTTP request. send() packs the method, address, headers, body and time-outs
 * into an Exchange, runs it on a fresh worker thread and waits, then copies the Outcome into the
 * request's members. On the worker, run() checks the address and resolves the host within its own
 * time-out, then drives one QNetworkAccessManager reply from a local event loop, re-arming a
 * single timer for the connect, send and receive phases as the reply's signals arrive. A
 * headers-only exchange stops at the first headers that are not a followed redirect.
 * responseText() decodes the body by the charset named in Content-Type.
 */
#include "platform/http.h"

#include "platform/ansi.h"
#include "platform/web_address.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace tv {

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Built on the caller's stack in send(), so the worker thread reads this and nothing of the
// HttpRequest itself.
struct Exchange
{
    QByteArray method;
    QUrl url;
    HeaderList headers;
    QByteArray body;
    HttpTimeouts timeouts;
    bool headersOnly = false;
};

// What the worker hands back; completed is true only when an answer, or for a headers-only
// exchange its headers, was taken.
struct Outcome
{
    bool completed = false;
    int status = 0;
    QString statusText;
    QByteArray body;
    HeaderList headers;
    qint64 bytesReceived = 0;
    QString error;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An answer arrived when the server sent a status line; errors Qt derives from the status
// (404, 500, ...) still count as an answer, transport errors do not.
bool answered(const QNetworkReply &reply)
{
    // No status code means no status line arrived.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    // Qt's HTTP-level error codes begin at ContentAccessDenied; ProtocolFailure falls in that
    // range but marks a broken exchange, so it is excluded.
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProtocolFailure);
}

// Looks the host up within the resolve time-out. True when it resolved; Qt's host cache then
// serves the connection's own lookup.
bool resolveWithin(const QString &host, int ms, QString *error)
{
    // Nothing to wait for when the resolve time-out is off, there is no host, or the host is a
    // literal address.
    if (ms <= 0 || host.isEmpty() || !QHostAddress(host).isNull())
        return true;
    QEventLoop loop;
    bool found = false;
    bool done = false;
    // The lookup's result and the timer both end the local loop; whichever comes first decides.
    const int id = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo &info) {
        found = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    if (!done) {
        // On time-out the pending lookup is abandoned and the exchange fails before any connection
        // is tried.
        QHostInfo::abortHostLookup(id);
        *error = QStringLiteral("resolve time-out");
        return false;
    }
    if (!found)
        *error = QStringLiteral("host not found: %1").arg(host);
    return found;
}

QNetworkReply *issue(QNetworkAccessManager &manager, const Exchange &exchange)
{
    QNetworkRequest request(exchange.url);
    // Always fetched from the network, and never stored in Qt's cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Sizes and bodies exactly as stored on the server: no transparent compression.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto &[name, value] : exchange.headers)
        request.setRawHeader(name, value);
    // The method's case does not matter; anything but GET, POST and HEAD goes as a custom request
    // carrying the body.
    const QByteArray method = exchange.method.toUpper();
    if (method == "GET")
        return manager.get(request);
    if (method == "POST")
        return manager.post(request, exchange.body);
    if (method == "HEAD")
        return manager.head(request);
    return manager.sendCustomRequest(request, method, exchange.body);
}

// Runs one exchange on the calling (worker) thread with its own manager and event loop.
// Each phase arms the time-out its own budget allows; an expired phase aborts the request.
Outcome run(const Exchange &exchange)
{
    Outcome out;
    if (!isFetchable(exchange.url)) {
        out.error = QStringLiteral("invalid address");
        return out;
    }
    // A failed lookup leaves its message in out.error, with completed still false.
    if (!resolveWithin(exchange.url.host(), exchange.timeouts.resolveMs, &out.error))
        return out;

    QNetworkAccessManager manager;
    // Qt follows redirects except to a less secure scheme; each hop re-arms the connect time-out.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QEventLoop loop;
    // One timer serves every phase; phaseName names the phase for the time-out message.
    QTimer phase;
    phase.setSingleShot(true);
    QString phaseName;
    bool headersTaken = false;

    // Declared after manager, so the reply is destroyed before the manager that made it.
    const std::unique_ptr<QNetworkReply> reply(issue(manager, exchange));
    // A budget of zero or less switches the timer off for that phase instead of expiring at once.
    const auto arm = [&](int ms, const char *name) {
        if (ms > 0) {
            phaseName = QString::fromLatin1(name);
            phase.start(ms);
        } else {
            phase.stop();
        }
    };
    const auto takeHeaders = [&] {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.statusText =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        out.headers = reply->rawHeaderPairs();
    };

    // An expired phase records for example "receive time-out", aborts the reply and leaves the
    // loop; the error set here then decides the result.
    QObject::connect(&phase, &QTimer::timeout, &loop, [&] {
        out.error = phaseName + QStringLiteral(" time-out");
        reply->abort();
        loop.quit();
    });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop,
                     [&] { arm(exchange.timeouts.connectMs, "connect"); });
    // Upload progress re-arms the timer only once body bytes actually go out.
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop,
                     [&](qint64 sent, qint64) {
                         if (sent > 0)
                             arm(exchange.timeouts.sendMs, "send");
                     });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop,
                     [&] { arm(exchange.timeouts.receiveMs, "receive"); });
    // Fires for each set of headers, redirects included. A redirect with a Location is followed,
    // so a headers-only exchange waits for the final hop; every other set of headers restarts the
    // receive phase.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool followed = isRedirect(status) && reply->hasRawHeader("Location");
        if (exchange.headersOnly && !followed && !headersTaken) {
            headersTaken = true;
            takeHeaders();
            // Body bytes that arrived with the headers are counted but not kept.
            out.bytesReceived = reply->bytesAvailable();
            phase.stop();
            reply->abort();
            loop.quit();
            return;
        }
        arm(exchange.timeouts.receiveMs, "receive");
    });
    // The receive budget works as an idle time: each chunk restarts it.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (headersTaken)
            return;
        const QByteArray chunk = reply->readAll();
        out.bytesReceived += chunk.size();
        out.body += chunk;
        arm(exchange.timeouts.receiveMs, "receive");
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    arm(exchange.timeouts.connectMs, "connect");
    // The loop runs only while the reply is still open.
    if (!reply->isFinished())
        loop.exec();
    phase.stop();

    if (headersTaken) {
        out.completed = true;
        return out;
    }
    if (!out.error.isEmpty())
        return out;
    // The loop ended with neither finished nor a time-out message.
    if (!reply->isFinished()) {
        out.error = QStringLiteral("request did not finish");
        return out;
    }
    const QByteArray rest = reply->readAll();
    out.bytesReceived += rest.size();
    out.body += rest;
    bool announced = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    // A HEAD answer announces a length but carries no body, so it is never short. For example
    // Content-Length 1000 with 600 bytes read fails and drops the body.
    if (announced && exchange.method.toUpper() != "HEAD" && out.body.size() < length) {
        // A connection that closes early ends the body without an error of its own.
        out.error = QStringLiteral("connection closed before the end of the answer");
        out.body.clear();
    } else if (answered(*reply)) {
        out.completed = true;
        takeHeaders();
    } else {
        out.error = reply->errorString();
        out.body.clear();
    }
    return out;
}

// The charset parameter of the first Content-Type that has one, lower-cased and unquoted; for
// example text/html; charset="GBK" gives gbk. Empty when none is named.
QByteArray charsetOf(const HeaderList &headers)
{
    for (const auto &[name, value] : headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : value.split(';')) {
            const QByteArray item = part.trimmed();
            if (item.toLower().startsWith("charset="))
                return item.mid(8).trimmed().toLower().replace('"', QByteArray());
        }
    }
    return {};
}

} // namespace

void HttpRequest::open(const QByteArray &method, const QString &url)
{
    *this = HttpRequest{};
    m_method = method;
    m_url = url;
}

void HttpRequest::setRequestHeader(const QByteArray &name, const QByteArray &value)
{
    // Appended in order; in issue() a name set again replaces the earlier value.
    m_requestHeaders.append({name, value});
}

bool HttpRequest::send(const QByteArray &body)
{
    const Exchange exchange{m_method, webAddress(m_url), m_requestHeaders, body, m_timeouts,
                            m_headersOnly};
    Outcome out;
    // The caller's thread only waits: its events stay queued until the answer is in.
    const std::unique_ptr<QThread> worker(QThread::create([&] { out = run(exchange); }));
    worker->start();
    worker->wait();

    m_completed = out.completed;
    m_status = out.status;
    m_statusText = out.statusText;
    m_body = std::move(out.body);
    m_responseHeaders = std::move(out.headers);
    m_bytesReceived = out.bytesReceived;
    m_errorText = out.error;
    // The result of the last send; every response member reflects only that exchange.
    return m_completed;
}

QString HttpRequest::responseText() const
{
    const QByteArray charset = charsetOf(m_responseHeaders);
    // The GB family decodes through code page 936, the Latin names as Latin-1, and anything else,
    // a missing charset included, as UTF-8.
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936")
        return ansi::toUnicode(m_body);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        return QString::fromLatin1(m_body);
    return QString::fromUtf8(m_body);
}

QString HttpRequest::allResponseHeaders() const
{
    QString text;
    // One "Name: value" line per header, each ended by CRLF, in arrival order.
    for (const auto &[name, value] : m_responseHeaders)
        text += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value)
            + QStringLiteral("\r\n");
    return text;
}

QByteArray HttpRequest::responseHeader(const QByteArray &name) const
{
    // Case-insensitive; of repeated headers the first wins; empty when absent.
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace tv
