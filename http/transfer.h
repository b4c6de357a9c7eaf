#pragma once

#include "http/http_exchange.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>

namespace tv {

// Asynchronous transfers of URLs, each named by a tag, reporting their progress
// with the status codes of the Windows URL-moniker binding (BINDSTATUS). Runs on the thread
// that owns it (the user-interface thread); its reports arrive as signals from the event loop,
// never from inside start(). Every transfer asks the server: no cache is used or filled.
//
// Reports of one transfer, in order: Connecting (text: the host), then for a redirect
// Redirecting (text: the absolute target) and, when followed, the same again for the target;
// for the answer MimeTypeAvailable (text: the type without parameters, when the server names
// one), BeginDownloadData (total: the announced length, 0 when none), DownloadingData as data
// arrives (at most every 50 ms or when the whole percent changed), EndDownloadData, and
// finally completed(). The data itself is handed over block by block with received(), before
// the report of its arrival, and kept nowhere here. A failed transfer ends with one Error
// report instead. A cancelled transfer reports nothing more. A transfer may run long, but
// fails when the server keeps silent longer than the idle time-out, and when a body without
// an announced length (chunked, or ended by the connection's close) grows past the length cap;
// an announced length is its own cap.
class Transfer : public QObject
{
    Q_OBJECT

public:
    enum Status {
        Error = 0,
        Connecting = 2,
        Redirecting = 3,
        BeginDownloadData = 4,
        DownloadingData = 5,
        EndDownloadData = 6,
        MimeTypeAvailable = 13,
        CacheFileNameAvailable = 14, // never reported: this layer keeps no cache copy
    };
    Q_ENUM(Status)

    // Why a transfer could not start; number and description as the Windows layer gave them.
    struct StartError
    {
        qint32 number = 0;
        QString description;
    };

    explicit Transfer(QObject *parent = nullptr);
    // The connect and idle time-outs of the transfers started afterwards (30 s each unless
    // set).
    void setTimeouts(int connectMs, int idleMs);
    // The most bytes a body without an announced length may have, for the transfers started
    // afterwards (the MaxDownloadBytes default unless set); a block that would pass it ends
    // the transfer with Error instead of being delivered.
    void setLengthCap(qint64 bytes);
    ~Transfer() override; // cancels every running transfer without reports

    // Starts fetching url under tag. Fails for an address that is not an absolute http or
    // https URL, and for a tag that names a running transfer.
    std::optional<StartError> start(const QString &url, const QString &tag);
    // Stops the transfer; nothing is reported for it afterwards. False when none runs.
    bool cancel(const QString &tag);
    // Called from a Redirecting report: the transfer goes on at the target. A redirect that
    // the report's receiver neither follows nor cancels ends the transfer with Error.
    void followRedirect(const QString &tag);

    bool isRunning(const QString &tag) const { return m_jobs.count(tag) != 0; }
    // The kind of failure of the transfer whose Error report is delivered now (or was last);
    // None before any.
    HttpFailure lastFailure() const { return m_lastFailure; }

signals:
    void progress(const QString &tag, tv::Transfer::Status status, const QString &text,
                  qint64 bytesRead, qint64 total);
    // The next block of the body; the receiver takes it before the arrival is reported.
    void received(const QString &tag, const QByteArray &block);
    void completed(const QString &tag, qint64 bytesRead);

private:
    struct Job;

    void issue(Job &job, const QUrl &url);
    void onMetaData(quint64 serial);
    bool onReadyRead(quint64 serial);  // false when the job ended meanwhile
    void onFinished(quint64 serial);
    bool onConnecting(quint64 serial); // false when the job ended meanwhile
    Job *find(quint64 serial);
    // Reports, then tells whether the job of serial is still running afterwards (a receiver
    // may cancel it or start another under the same tag).
    bool report(quint64 serial, Status status, const QString &text);
    void fail(quint64 serial, const QString &text, HttpFailure failure = HttpFailure::Network);

    // Runs one emission of a report; false when a receiver destroyed this object meanwhile.
    template <typename Emit>
    bool deliver(Emit &&emitReport);

    int m_delivering = 0; // reports being delivered now (nested)
    std::map<QString, std::unique_ptr<Job>> m_jobs;
    HttpExchange::Limits m_limits;
    qint64 m_lengthCap = Settings::kDefaultMaxDownloadBytes;
    quint64 m_nextSerial = 1;
    HttpFailure m_lastFailure = HttpFailure::None;
};

} // namespace tv
