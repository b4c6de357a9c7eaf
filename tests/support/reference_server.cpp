/*
 * Starts toviread-server as a child process on a data folder and reads the single address line it
 * prints. From that line it learns the client and download base addresses and a control token, and
 * it stops the process again on destruction. Control requests go to the client address with the
 * token, through sendRaw. The request log, which the server writes as JSON lines into the object's
 * own temporary folder, is read back on demand. DataFolder and writeDemoData prepare the folder
 * the server reads, with the demo data coming from toviread-pack.
 */
#include "tests/support/reference_server.h"

#include "tests/support/raw_http.h"
#include "tests/support/support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace tv::test {

namespace {

constexpr int kStartMs = 20000;

// The whole value is percent-encoded, so an "&" or "=" inside a prefix or rule cannot split the
// form fields.
QByteArray formValue(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

} // namespace

ReferenceServer::ReferenceServer(const QString &dataDir, const QStringList &extraArgs)
    : m_dataDir(dataDir)
{
    m_process.setProgram(binDir() + "/toviread-server");
    // The log lives in m_temp, so it is removed together with this object.
    m_process.setArguments(QStringList{"--data", dataDir, "--log", logPath()} + extraArgs);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(kStartMs)) {
        m_error = "cannot start " + m_process.program() + ": " + m_process.errorString();
        return;
    }
    // Blocking reads: the address line arrives once both servers listen.
    static const QRegularExpression line(QStringLiteral(
        "^toviread-server client=(\\S+/) download=(\\S+/) control=([0-9a-f]+)$"));
    const QDeadlineTimer deadline(kStartMs);
    QByteArray out;
    // Reading stops at the first newline, when the deadline passes, or when the process exits.
    // Only the first line is matched.
    while (!out.contains('\n') && !deadline.hasExpired()
           && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    const auto match = line.match(QString::fromUtf8(out).section('\n', 0, 0).trimmed());
    if (!match.hasMatch()) {
        m_error = "no address line from toviread-server; stdout: " + QString::fromUtf8(out)
            + " stderr: " + QString::fromUtf8(m_process.readAllStandardError());
        return;
    }
    // isRunning relies on m_client being set, so after any failure above it reports false even
    // while the process is still alive.
    m_client = match.captured(1);
    m_download = match.captured(2);
    m_controlToken = match.captured(3).toLatin1();
}

ReferenceServer::~ReferenceServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The server is asked to stop first; it is only killed if it has not exited within 5 seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ReferenceServer::logPath() const
{
    return m_temp.filePath(QStringLiteral("requests.jsonl"));
}

bool ReferenceServer::setFault(const QString &prefix, const QString &rule)
{
    return control(QStringLiteral("__control/fault"),
                   "&prefix=" + formValue(prefix) + "&rule=" + formValue(rule));
}

bool ReferenceServer::clearFaults()
{
    return control(QStringLiteral("__control/clear"), {});
}

// Only an HTTP 200 counts as success. A refused token, a rejected rule, or no answer at all
// (status 0) all give false.
bool ReferenceServer::control(const QString &path, const QByteArray &fields)
{
    // A plain blocking socket: no event loop runs, so the code under test sees no events here.
    return sendRaw(m_client, "POST", "/" + path.toUtf8(), "token=" + m_controlToken + fields)
               .status
        == 200;
}

QList<LoggedRequest> ReferenceServer::requests() const
{
    QList<LoggedRequest> result;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    while (!file.atEnd()) {
        // A line that is not a JSON object, such as a partly written last line, parses to an empty
        // object and is skipped.
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        if (o.isEmpty())
            continue;
        // The time is read as a JSON number and truncated to whole milliseconds.
        result.append(LoggedRequest{o["server"].toString(), o["method"].toString(),
                                    o["path"].toString(), o["query"].toString(),
                                    o["body"].toString(), qint64(o["time"].toDouble())});
    }
    return result;
}

int ReferenceServer::requestsFor(const QString &path) const
{
    int count = 0;
    for (const LoggedRequest &request : requests())
        count += request.path == path ? 1 : 0;
    return count;
}

void ReferenceServer::clearLog()
{
    // The server appends (O_APPEND), so truncating in place is safe.
    QFile file(logPath());
    // Opening for writing also creates the log file if the server has not written one yet.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

DataFolder::DataFolder(bool demo)
{
    // An empty m_error after construction means the folder is ready to use.
    if (!m_dir.isValid())
        m_error = "cannot create a temporary folder";
    else if (demo)
        m_error = writeDemoData(m_dir.path());
}

bool DataFolder::write(const QString &relativePath, const QByteArray &content) const
{
    const QString target = m_dir.filePath(relativePath);
    // mkpath creates every missing parent folder and also returns true when they already exist.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile file(target);
    // A short write counts as a failure, just like an open that fails.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

QString writeDemoData(const QString &dir)
{
    QProcess pack;
    pack.setProgram(binDir() + "/toviread-pack");
    pack.setArguments({"demo", dir});
    pack.start();
    // If the program cannot start at all, waitForFinished returns false and errorString gives the
    // reason.
    if (!pack.waitForFinished(120000))
        return "toviread-pack demo did not finish: " + pack.errorString();
    // A crash and a nonzero exit code are both reported, together with whatever the tool printed
    // to stderr.
    if (pack.exitStatus() != QProcess::NormalExit || pack.exitCode() != 0)
        return "toviread-pack demo failed: " + QString::fromUtf8(pack.readAllStandardError());
    return {};
}

} // namespace tv::test
