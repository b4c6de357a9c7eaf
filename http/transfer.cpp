#include "http/transfer.h"

#include "http/web_address.h"

#include <QElapsedTimer>
#include <QPointer>

namespace tv {

namespace {

// Windows error numbers of a transfer that cannot start.
constexpr qint32 kInvalidUrl = -2146697214;      // INET_E_INVALID_URL
constexpr qint32 kUnknownProtocol = -2146697203; // INET_E_UNKNOWN_PROTOCOL
constexpr qint32 kInvalidCall = 5;               // the tag names a running transfer

constexpr int kMaxRedirects = 20;
// Arrivals of data are reported at most this often, or when the whole percent changes.
constexpr qint64 kReportIntervalMs = 50;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An exchange that is no longer wanted: its reports are cut and its connection closed; it is
// deleted later, since it may be inside one of its own signals.
void dropReply(HttpExchange *reply, QObject *receiver)
{
    if (!reply)
        return;
    QObject::disconnect(reply, nullptr, receiver, nullptr);
    reply->abort();
    reply->deleteLater();
}

} // namespace

struct Transfer::Job
{
    Job(Transfer *owner, QString tag, quint64 serial, qint64 lengthCap)
        : owner(owner), tag(std::move(tag)), serial(serial), lengthCap(lengthCap)
    {
    }
    ~Job() { dropReply(reply, owner); }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    void replaceReply(HttpExchange *next)
    {
        dropReply(reply, owner);
        reply = next;
    }

    Transfer *owner;
    const QString tag;
    const quint64 serial;
    const qint64 lengthCap; // of a body without an announced length
    HttpExchange *reply = nullptr; // owned: dropped with the job
    qint64 bytesRead = 0;
    qint64 total = 0;
    QElapsedTimer lastReport; // of DownloadingData; invalid before the first
    int lastPercent = -1;
    int redirects = 0;
    bool connectingReported = false;
    bool headersSeen = false;
    bool followRequested = false;
};

Transfer::Transfer(QObject *parent) : QObject(parent) {}

void Transfer::setTimeouts(int connectMs, int idleMs)
{
    m_limits.connectMs = connectMs;
    m_limits.idleMs = idleMs;
}

void Transfer::setLengthCap(qint64 bytes)
{
    m_lengthCap = bytes;
}

Transfer::~Transfer()
{
    // Each exchange is closed now and deleted later: a report's receiver may destroy this
    // object from inside one of an exchange's signals.
    m_jobs.clear();
}

template <typename Emit>
bool Transfer::deliver(Emit &&emitReport)
{
    const QPointer<Transfer> alive(this);
    ++m_delivering;
    emitReport();
    if (!alive)
        return false;
    --m_delivering;
    return true;
}

std::optional<Transfer::StartError> Transfer::start(const QString &url, const QString &tag)
{
    if (m_jobs.count(tag) != 0)
        return StartError{kInvalidCall, QStringLiteral("Invalid procedure call or argument")};
    const QUrl address = webAddress(url);
    if (!address.isValid() || address.isRelative())
        return StartError{kInvalidUrl, QStringLiteral("The URL is invalid.")};
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return StartError{kUnknownProtocol, QStringLiteral("The protocol is not supported.")};
    if (address.host().isEmpty())
        return StartError{kInvalidUrl, QStringLiteral("The URL is invalid.")};

    auto job = std::make_unique<Job>(this, tag, m_nextSerial++, m_lengthCap);
    issue(*job, address);
    m_jobs.emplace(tag, std::move(job));
    return std::nullopt;
}

bool Transfer::cancel(const QString &tag)
{
    return m_jobs.erase(tag) != 0;
}

void Transfer::followRedirect(const QString &tag)
{
    const auto it = m_jobs.find(tag);
    if (it != m_jobs.end())
        it->second->followRequested = true;
}

void Transfer::issue(Job &job, const QUrl &url)
{
    // Every request goes to the server (this layer has no cache) for the bytes as stored.
    auto *reply = new HttpExchange({"GET", url, {}, {}});
    reply->setLimits(m_limits);
    job.replaceReply(reply);
    job.bytesRead = 0;
    job.total = 0;
    job.lastReport.invalidate();
    job.lastPercent = -1;
    job.connectingReported = false;
    job.headersSeen = false;
    job.followRequested = false;

    const quint64 serial = job.serial;
    connect(reply, &HttpExchange::connecting, this, [this, serial] { onConnecting(serial); });
    connect(reply, &HttpExchange::requestSent, this, [this, serial] { onConnecting(serial); });
    connect(reply, &HttpExchange::headersArrived, this, [this, serial] { onMetaData(serial); });
    connect(reply, &HttpExchange::readyRead, this, [this, serial] { onReadyRead(serial); });
    connect(reply, &HttpExchange::finished, this, [this, serial] { onFinished(serial); });
    // Reports never come from inside start(): the exchange begins from the event loop.
    QMetaObject::invokeMethod(reply, &HttpExchange::start, Qt::QueuedConnection);
}

Transfer::Job *Transfer::find(quint64 serial)
{
    for (const auto &[tag, job] : m_jobs) {
        if (job->serial == serial)
            return job.get();
    }
    return nullptr;
}

bool Transfer::report(quint64 serial, Status status, const QString &text)
{
    const Job *job = find(serial);
    if (!job)
        return false;
    // A receiver may destroy this object, cancel the job or start another under its tag.
    return deliver([&] { emit progress(job->tag, status, text, job->bytesRead, job->total); })
        && find(serial) != nullptr;
}

void Transfer::fail(quint64 serial, const QString &text, HttpFailure failure)
{
    const Job *job = find(serial);
    if (!job)
        return;
    const QString tag = job->tag;
    const qint64 read = job->bytesRead;
    const qint64 total = job->total;
    m_jobs.erase(tag);
    m_lastFailure = failure;
    deliver([&] { emit progress(tag, Error, text, read, total); });
}

bool Transfer::onConnecting(quint64 serial)
{
    Job *job = find(serial);
    if (!job)
        return false;
    if (job->connectingReported)
        return true;
    job->connectingReported = true;
    return report(serial, Connecting, job->reply->url().host());
}

void Transfer::onMetaData(quint64 serial)
{
    Job *job = find(serial);
    if (!job || job->headersSeen)
        return;
    // A reused connection reports no connecting of its own.
    if (!onConnecting(serial))
        return;
    job = find(serial);
    job->headersSeen = true;
    const HttpExchange *reply = job->reply;
    const int status = reply->status();

    if (isRedirect(status)) {
        const QUrl relative = QUrl::fromEncoded(reply->header("Location"));
        const QUrl target = reply->url().resolved(relative);
        if (relative.isEmpty() || !isFetchable(target)) {
            fail(serial, QStringLiteral("redirect without a usable target"));
            return;
        }
        if (!report(serial, Redirecting, target.toString()))
            return;
        job = find(serial);
        if (!job->followRequested) {
            fail(serial, QStringLiteral("redirect not followed"));
            return;
        }
        if (++job->redirects > kMaxRedirects) {
            fail(serial, QStringLiteral("too many redirects"));
            return;
        }
        issue(*job, target);
        return;
    }
    if (status < 200 || status > 299) {
        fail(serial, QStringLiteral("HTTP %1 %2").arg(status).arg(reply->reasonPhrase()));
        return;
    }

    const QByteArray type = reply->header("Content-Type").split(';').first().trimmed();
    if (!type.isEmpty() && !report(serial, MimeTypeAvailable, QString::fromLatin1(type)))
        return;
    job = find(serial);
    const qint64 length = reply->contentLength().value_or(0);
    job->total = length > 0 ? length : 0;
    report(serial, BeginDownloadData, {});
}

bool Transfer::onReadyRead(quint64 serial)
{
    Job *job = find(serial);
    if (!job)
        return false;
    const qint64 available = job->headersSeen ? job->reply->bytesAvailable() : 0;
    if (available <= 0)
        return true;
    // An announced length bounds the body already: the exchange reads no byte beyond it.
    if (!job->reply->contentLength() && job->bytesRead + available > job->lengthCap) {
        fail(serial, QStringLiteral("answer longer than %1 bytes").arg(job->lengthCap));
        return false;
    }
    const QByteArray block = job->reply->readAll();
    job->bytesRead += block.size();
    const QString tag = job->tag;
    if (!deliver([&] { emit received(tag, block); }))
        return false;
    job = find(serial);
    if (!job)
        return false;
    const int percent = job->total > 0 ? int(job->bytesRead * 100 / job->total) : -1;
    const bool due = !job->lastReport.isValid() || percent != job->lastPercent
        || job->lastReport.elapsed() >= kReportIntervalMs;
    if (!due)
        return true;
    job->lastReport.start();
    job->lastPercent = percent;
    return report(serial, DownloadingData, {});
}

void Transfer::onFinished(quint64 serial)
{
    Job *job = find(serial);
    if (!job)
        return;
    if (job->reply->hasError() || !job->headersSeen) {
        const HttpExchange *reply = job->reply;
        fail(serial, reply->hasError() ? reply->errorString() : QStringLiteral("no answer"),
             reply->hasError() ? reply->failure() : HttpFailure::Network);
        return;
    }
    if (!onReadyRead(serial))
        return;
    job = find(serial);
    // A connection that closes early ends the body without an error of its own.
    if (job->total > 0 && job->bytesRead < job->total) {
        fail(serial, QStringLiteral("connection closed before the end of the data"));
        return;
    }
    if (!report(serial, EndDownloadData, {}))
        return;
    // The job ends before the report: its receiver may destroy this object.
    auto node = m_jobs.extract(find(serial)->tag);
    const QString tag = node.key();
    const qint64 bytesRead = node.mapped()->bytesRead;
    node = {};
    deliver([&] { emit completed(tag, bytesRead); });
}

} // namespace tv
