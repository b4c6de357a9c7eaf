#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs build/bin/toviread-server for a test: a real client server and download server on
// loopback over a data folder, with a request log the test can read (passwords in it show as
// "pass=***").
//
//   tv::test::DataFolder data;                 // a temp folder holding the demo data
//   tv::test::ReferenceServer server(data.path());
//   ASSERT_TRUE(server.isRunning()) << qPrintable(server.error());
//   ... server.clientBase() + "/login.jsp?..." ...
//   server.requests()                          // what arrived, in order
namespace tv::test {

// One line of the request log.
struct LoggedRequest
{
    QString server; // "client" or "download"
    QString method; // "GET", "POST", ...
    QString path;   // decoded, as received (doubled "/" and "\" kept)
    QString query;  // raw query string
    QString body;
    qint64 time = 0; // ms since the epoch
};

class ReferenceServer
{
public:
    // Starts the server on dataDir and waits for its address line. extraArgs are passed on
    // (for example {"--login-hold", "1"} or {"--fault", "download/res/=status:500"}).
    explicit ReferenceServer(const QString &dataDir, const QStringList &extraArgs = {});
    ~ReferenceServer(); // stops the server

    ReferenceServer(const ReferenceServer &) = delete;
    ReferenceServer &operator=(const ReferenceServer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running && !m_client.isEmpty(); }
    QString error() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }

    // Base addresses, each ending with "/".
    QString clientBase() const { return m_client; }
    QString downloadBase() const { return m_download; }
    QString dataDir() const { return m_dataDir; }
    QString logPath() const;

    // Fault injection for a path prefix (without leading "/"); rule as the server's --fault,
    // e.g. "status:500", "delay:300", "drop", "empty", "redirect:URL", "truncate:100",
    // optionally with "*N". Returns false when the server refused it.
    bool setFault(const QString &prefix, const QString &rule);
    bool clearFaults();

    // The requests logged so far (control requests are not logged), and a fresh start.
    QList<LoggedRequest> requests() const;
    // How many logged requests had exactly this path (as received).
    int requestsFor(const QString &path) const;
    void clearLog();

    // The control token the server printed at its start; control requests carry it.
    QByteArray controlToken() const { return m_controlToken; }

private:
    // Posts the token, then fields ("" or "&name=value..."), to a control path.
    bool control(const QString &path, const QByteArray &fields);

    QTemporaryDir m_temp;
    QString m_dataDir;
    QProcess m_process;
    QString m_client;
    QString m_download;
    QByteArray m_controlToken;
    QString m_error;
};

// A data folder in a temporary directory; removed with the object.
class DataFolder
{
public:
    // With demo = true it is filled by `toviread-pack demo`; check error() afterwards.
    explicit DataFolder(bool demo = true);

    QString path() const { return m_dir.path(); }
    QString error() const { return m_error; }

    // Writes content to path()/relativePath, creating folders; false on failure.
    bool write(const QString &relativePath, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
    QString m_error;
};

// The demo user that `toviread-pack demo` writes.
inline constexpr char kDemoUser[] = "demo";
inline constexpr char kDemoPassword[] = "tovi2026";

// Writes the demo data into dir by running `toviread-pack demo DIR`; the error text or "".
QString writeDemoData(const QString &dir);

} // namespace tv::test
