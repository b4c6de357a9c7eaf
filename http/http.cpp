#include "http/http.h"

#include "platform/ansi.h"
#include "http/http_exchange.h"
#include "http/web_address.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace tv {

namespace {

using HeaderList = HttpHeaders;

struct Exchange
{
    QByteArray method;
    QUrl url;
    HeaderList headers;
    QByteArray body;
    HttpTimeouts timeouts;
    bool headersOnly = false;
};

struct Outcome
{
    bool completed = false;
    int status = 0;
    QString statusText;
    QByteArray body;
    HeaderList headers;
    qint64 bytesReceived = 0;
    QString error;
    HttpFailure failure = HttpFailure::None;
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Looks the host up within the resolve time-out. True when it resolved; Qt's host cache then
// serves the connection's own lookup.
bool resolveWithin(const QString &host, int ms, QString *error)
{
    if (ms <= 0 || host.isEmpty() || !QHostAddress(host).isNull())
        return true;
    QEventLoop loop;
    bool found = false;
    bool done = false;
    const int id = QHostInfo::lookupHost(host, &loop, [&](const QHostInfo &info) {
        found = info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
        done = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    if (!done) {
        QHostInfo::abortHostLookup(id);
        *error = QStringLiteral("resolve time-out");
        return false;
    }
    if (!found)
        *error = QStringLiteral("host not found: %1").arg(host);
    return found;
}

constexpr int kMaxRedirects = 20;
// Answers are held in memory: beyond this they are refused (the servers' lists and answers
// are a few KiB).
constexpr qint64 kMaxAnswerBytes = qint64(8) << 20;
// The whole request when no time-out is set.
constexpr int kDefaultDeadlineMs = 60000;

// The bound of the whole request, redirects included: all the phase budgets together, or
// the default when none is set.
int deadlineOf(const HttpTimeouts &timeouts)
{
    const int sum = timeouts.resolveMs + timeouts.connectMs + timeouts.sendMs
        + timeouts.receiveMs;
    return sum > 0 ? sum : kDefaultDeadlineMs;
}

// What one exchange gave: an answer, or the error that ended it.
struct Answer
{
    QString error;
    HttpFailure failure = HttpFailure::None;
    int status = 0;
    QString statusText;
    HeaderList headers;
    QByteArray location;
    QByteArray body;
    qint64 bytesReceived = 0;
};

// Runs one exchange on the calling (worker) thread with its own event loop. Each phase arms
// the time-out its own budget allows, and the whole stays within the deadline; an expired
// phase aborts the exchange. With headersOnly, reading stops at the headers of an answer
// that is no redirect.
Answer attempt(const HttpExchange::Request &request, const Exchange &exchange,
               const QDeadlineTimer &deadline)
{
    Answer out;
    QEventLoop loop;
    QTimer phase;
    phase.setSingleShot(true);
    QTimer whole;
    whole.setSingleShot(true);
    QString phaseName;
    bool headersTaken = false;
    HttpExchange http(request);
    HttpExchange::Limits limits; // the exchange's own connect and idle bounds, and a cap
    limits.maxBody = kMaxAnswerBytes;
    http.setLimits(limits);

    const auto arm = [&](int ms, const char *name) {
        if (ms > 0) {
            phaseName = QString::fromLatin1(name);
            phase.start(ms);
        } else {
            phase.stop();
        }
    };
    const auto expire = [&](const QString &error) {
        out.error = error;
        http.abort();
        loop.quit();
    };
    QObject::connect(&phase, &QTimer::timeout, &loop,
                     [&] { expire(phaseName + QStringLiteral(" time-out")); });
    QObject::connect(&whole, &QTimer::timeout, &loop,
                     [&] { expire(QStringLiteral("request time-out")); });
    QObject::connect(&http, &HttpExchange::requestSent, &loop,
                     [&] { arm(exchange.timeouts.receiveMs, "receive"); });
    QObject::connect(&http, &HttpExchange::headersArrived, &loop, [&] {
        const bool redirect = isRedirect(http.status()) && !http.header("Location").isEmpty();
        if (exchange.headersOnly && !redirect) {
            headersTaken = true;
            http.abort();
            loop.quit();
            return;
        }
        arm(exchange.timeouts.receiveMs, "receive");
    });
    QObject::connect(&http, &HttpExchange::readyRead, &loop, [&] {
        const QByteArray chunk = http.readAll();
        out.bytesReceived += chunk.size();
        out.body += chunk;
        arm(exchange.timeouts.receiveMs, "receive");
    });
    QObject::connect(&http, &HttpExchange::finished, &loop, &QEventLoop::quit);

    // The connect budget runs until the request is out, then the receive budget between
    // arrivals of the answer.
    if (deadline.hasExpired()) {
        out.error = QStringLiteral("request time-out");
        return out;
    }
    whole.start(int(deadline.remainingTime()));
    arm(exchange.timeouts.connectMs, "connect");
    http.start();
    loop.exec();

    if (!out.error.isEmpty())
        return out;
    if (!headersTaken && http.hasError()) {
        out.error = http.errorString();
        out.failure = http.failure();
        out.body.clear();
        return out;
    }
    out.status = http.status();
    out.statusText = http.reasonPhrase();
    out.headers = http.headers();
    if (isRedirect(out.status))
        out.location = http.header("Location");
    return out;
}

// The request that follows a redirect answer, as browsers and MSXML follow it; nothing when
// the answer is final. error is set when the redirect leads nowhere usable.
std::optional<HttpExchange::Request> redirected(const HttpExchange::Request &request,
                                                const Answer &answer, QString *error)
{
    if (answer.location.isEmpty())
        return std::nullopt;
    const QUrl target = request.url.resolved(QUrl::fromEncoded(answer.location));
    if (!isFetchable(target)) {
        *error = QStringLiteral("redirect without a usable target");
        return std::nullopt;
    }
    HttpExchange::Request next = request;
    // A POST answered by 301, 302 or 303 goes on as a GET.
    if (answer.status != 307 && answer.status != 308 && request.method != "HEAD") {
        next.method = "GET";
        next.body.clear();
    }
    next.url = target;
    return next;
}

// The whole request: resolve, then one exchange per redirect, at most kMaxRedirects.
Outcome run(const Exchange &exchange)
{
    Outcome out;
    if (!isFetchable(exchange.url)) {
        out.error = QStringLiteral("invalid address");
        return out;
    }
    const QDeadlineTimer deadline(deadlineOf(exchange.timeouts));
    const int resolveMs = exchange.timeouts.resolveMs > 0
        ? std::min<qint64>(exchange.timeouts.resolveMs, deadline.remainingTime())
        : int(deadline.remainingTime());
    if (!resolveWithin(exchange.url.host(), resolveMs, &out.error))
        return out;

    HttpExchange::Request request{exchange.method.toUpper(), exchange.url, exchange.headers,
                                  exchange.body};
    for (int redirects = 0;; ++redirects) {
        Answer answer = attempt(request, exchange, deadline);
        if (!answer.error.isEmpty()) {
            out.error = answer.error;
            out.failure = answer.failure;
            return out;
        }
        if (redirects < kMaxRedirects) {
            if (auto next = redirected(request, answer, &out.error)) {
                request = std::move(*next);
                continue;
            }
            if (!out.error.isEmpty())
                return out;
        }
        out.completed = true;
        out.status = answer.status;
        out.statusText = answer.statusText;
        out.headers = std::move(answer.headers);
        out.body = std::move(answer.body);
        out.bytesReceived = answer.bytesReceived;
        return out;
    }
}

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
    // A new request and no answer; the time-outs and the headers-only choice stay, since
    // they may be set before open, as the MSXML server request wants them.
    const HttpTimeouts timeouts = m_timeouts;
    const bool headersOnly = m_headersOnly;
    *this = HttpRequest{};
    m_timeouts = timeouts;
    m_headersOnly = headersOnly;
    m_method = method;
    m_url = url;
}

void HttpRequest::setRequestHeader(const QByteArray &name, const QByteArray &value)
{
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
    m_failure = out.completed ? HttpFailure::None
        : out.failure == HttpFailure::None ? HttpFailure::Network : out.failure;
    return m_completed;
}

QString HttpRequest::responseText() const
{
    const QByteArray charset = charsetOf(m_responseHeaders);
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "cp936")
        return ansi::toUnicode(m_body);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii")
        return QString::fromLatin1(m_body);
    return QString::fromUtf8(m_body);
}

QString HttpRequest::allResponseHeaders() const
{
    QString text;
    for (const auto &[name, value] : m_responseHeaders)
        text += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value)
            + QStringLiteral("\r\n");
    return text;
}

QByteArray HttpRequest::responseHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace tv
