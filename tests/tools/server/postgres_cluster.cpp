/*
 * Runs a private PostgreSQL 15 server for tests. The constructor makes a temporary cluster with
 * initdb, starts it through pg_ctl and creates the "toviread" database. Each of these steps goes
 * through run(), which launches the installed program and, if it fails, puts the program's output
 * in m_error. start() and stop() can be called again on the same data folder, and the port is
 * picked only once, so the URIs already handed out stay valid across restarts. When the process
 * runs as root, the folders are handed to the postgres user and every program runs through
 * runuser.
 */
#include "tests/tools/server/postgres_cluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::test {

namespace {

// Every program is taken from this folder. The constructor checks only that initdb is there before
// it goes on.
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");
// Each program gets two minutes to finish; taking longer counts as a failure.
constexpr int kRunMs = 120000;

} // namespace

PostgresCluster::PostgresCluster()
{
    // Each failed step returns early with m_error set and m_running still false, so callers check
    // isRunning() and error() instead of relying on the constructor.
    if (!m_temp.isValid()) {
        m_error = "cannot make a temporary folder";
        return;
    }
    if (!QFile::exists(kBin + "initdb")) {
        m_error = "PostgreSQL 15 is not installed (" + kBin + ")";
        return;
    }
    m_data = m_temp.filePath("data");
    m_socket = m_temp.filePath("socket");
    QDir().mkpath(m_socket);
    if (::geteuid() == 0) {
        const passwd *user = ::getpwnam("postgres");
        if (!user) {
            m_error = "no postgres system user";
            return;
        }
        // QTemporaryDir makes its folder 0700: the postgres user must reach into it.
        ::chmod(QFile::encodeName(m_temp.path()).constData(), 0755);
        QDir().mkpath(m_data);
        // Both folders must belong to postgres: initdb fills the data folder, and the server puts
        // its socket and its server.log in the socket folder.
        for (const QString &folder : {m_data, m_socket}) {
            if (::chown(QFile::encodeName(folder).constData(), user->pw_uid, user->pw_gid) != 0) {
                m_error = "cannot give " + folder + " to postgres";
                return;
            }
        }
        ::chmod(QFile::encodeName(m_data).constData(), 0700);
    }
    // The three steps run in order and stop at the first failure. createdb needs the running
    // server, which it reaches through the socket folder and the port that start() picked.
    if (!run("initdb", {"-D", m_data, "-A", "trust", "-U", "postgres", "-E", "UTF8",
                        "--locale=C", "--no-sync"})
        || !start()
        || !run("createdb", {"-h", m_socket, "-p", QString::number(m_port), "-U", "postgres",
                             "toviread"}))
        return;
}

PostgresCluster::~PostgresCluster()
{
    if (m_running)
        stop();
}

QString PostgresCluster::tcpUri() const
{
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/toviread").arg(m_port);
}

// The socket folder is a filesystem path full of slashes, so it is percent-encoded to fit in the
// query string as the host value.
QString PostgresCluster::uri() const
{
    return "postgresql:///toviread?host=" + QString::fromUtf8(QUrl::toPercentEncoding(m_socket))
        + "&port=" + QString::number(m_port) + "&user=postgres";
}

QString PostgresCluster::createDatabase(const QString &name)
{
    if (!run("createdb", {"-h", m_socket, "-p", QString::number(m_port), "-U", "postgres", name}))
        return {};
    return QString(uri()).replace("postgresql:///toviread?", "postgresql:///" + name + "?");
}

bool PostgresCluster::start()
{
    // The port is chosen only on the first start. A restart after stop() reuses it, so URIs taken
    // earlier still reach the server.
    if (m_port == 0) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            m_error = "no free port";
            return false;
        }
        // Listening on port 0 makes the system pick a free loopback port. The probe closes when it
        // goes out of scope, which leaves that port for the server.
        m_port = probe.serverPort();
    }
    // Durability is not what the tests look at (fsync off).
    const QString options = QString("-k %1 -c listen_addresses=127.0.0.1 -p %2 -c fsync=off "
                                    "-c max_connections=200")
                                .arg(m_socket)
                                .arg(m_port);
    // With -w, pg_ctl returns only once the server accepts connections (60 s at most), so a true
    // result means the cluster is usable.
    m_running = run("pg_ctl", {"-D", m_data, "-o", options, "-l", m_socket + "/server.log",
                               "-w", "-t", "60", "start"});
    return m_running;
}

bool PostgresCluster::stop()
{
    const bool stopped = run("pg_ctl", {"-D", m_data, "-m", "immediate", "-w", "stop"});
    // A failed stop leaves m_running as it was, so the destructor will still try to stop the
    // server.
    m_running = m_running && !stopped;
    return stopped;
}

bool PostgresCluster::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Standard output and error are merged, so the failure text stored in m_error includes the
    // program's error messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (::geteuid() == 0) {
        process.setProgram("runuser");
        process.setArguments(QStringList{"-u", "postgres", "--", kBin + program} + arguments);
    } else {
        process.setProgram(kBin + program);
        process.setArguments(arguments);
    }
    // The folder the programs start in must be one the postgres user may enter.
    process.setWorkingDirectory(m_temp.path());
    process.start();
    // A timeout, a crash and a nonzero exit code all count as failure.
    if (!process.waitForFinished(kRunMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = program + " failed: " + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}

} // namespace tv::test
