/*
 * Runs a private nginx for tests from the shipped server blocks under tools/server/nginx. Each
 * block's operator lines (listen ports, certificate paths, root, logs, upstream servers) are
 * swapped for test values, and a main configuration in a temporary folder includes the adapted
 * blocks. nginx then runs in the foreground, and the constructor waits until every needed port
 * accepts connections. On any failure the constructor stops early with the reason in m_error and
 * the base addresses left unset. The destructor terminates the process, and kills it if it does
 * not stop.
 */
#include "tests/support/nginx_server.h"

#include "tests/support/support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>
#include <vector>

namespace tv::test {

namespace {

// Bounds both waitForStarted and the wait for listening ports, at 10 s each.
constexpr int kStartMs = 10000;

// Loopback ports that were free a moment ago, all different.
QList<quint16> freePorts(int count)
{
    // The probes stay listening until the function returns, so each gets a distinct port. They
    // close on return so nginx can bind those ports. A listen failure gives an empty list, which
    // the constructor reports as no free ports.
    std::vector<std::unique_ptr<QTcpServer>> probes;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        if (!probes.back()->listen(QHostAddress::LocalHost, 0))
            return {};
        ports << probes.back()->serverPort();
    }
    return ports;
}

// True when a TCP connection to the loopback port succeeds within 200 ms.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

QString address(const char *scheme, quint16 port)
{
    return QString("%1://127.0.0.1:%2/").arg(QLatin1String(scheme)).arg(port);
}

} // namespace

// The two fixed paths are tried first, then a search of PATH. The result is empty when nothing is
// found.
QString NginxServer::program()
{
    for (const QString &path : {QStringLiteral("/usr/sbin/nginx"), QStringLiteral("/usr/bin/nginx")}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(QStringLiteral("nginx"));
}

// Each operator line must occur exactly once in the shipped file. Otherwise m_error names the line
// and an empty block is returned. For example, a line that appears twice or has been edited is
// reported instead of half replaced.
QString NginxServer::adaptedBlock(const QString &fileName,
                                  const QList<std::pair<QString, QString>> &lines)
{
    QFile shipped(sourceDir() + "/tools/server/nginx/" + fileName);
    if (!shipped.open(QIODevice::ReadOnly)) {
        m_error = "cannot read " + shipped.fileName();
        return {};
    }
    QString block = QString::fromUtf8(shipped.readAll());
    for (const auto &[operatorLine, testLine] : lines) {
        if (block.count(operatorLine) != 1) {
            m_error = fileName + " no longer has the line \"" + operatorLine + "\" once";
            return {};
        }
        block.replace(operatorLine, testLine);
    }
    return block;
}

NginxServer::NginxServer(const QString &dataDir, quint16 clientPort, Certificate certificate,
                         quint16 secondClientPort)
{
    const QString nginx = program();
    if (nginx.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed");
        return;
    }
    // A failed test CA leaves nothing to sign certificates with, so the constructor stops here.
    if (!m_ca.error().isEmpty()) {
        m_error = m_ca.error();
        return;
    }
    const QStringList hosts = certificate == Certificate::OtherHost
        ? QStringList{"DNS:other.toviread.example"}
        : QStringList{"IP:127.0.0.1", "DNS:localhost"};
    const TestCa::Issued issued = m_ca.issue(
        "server", hosts,
        certificate == Certificate::Expired ? TestCa::Validity::Expired : TestCa::Validity::Current);
    // The ports are ports[0] for the download server's TLS listener, ports[1] for its plain
    // listener, and ports[2] for the client server.
    const QList<quint16> ports = freePorts(3);
    if (issued.certificateFile.isEmpty() || ports.size() != 3) {
        m_error = m_ca.error().isEmpty() ? QStringLiteral("no free ports") : m_ca.error();
        return;
    }
    const QString dir = m_temp.path();
    const QString download = adaptedBlock(
        "toviread-download.conf",
        {{"listen 443 ssl;", QString("listen 127.0.0.1:%1 ssl;").arg(ports[0])},
         {"listen 80;", QString("listen 127.0.0.1:%1;").arg(ports[1])},
         {"ssl_certificate /etc/ssl/toviread/download.crt;",
          "ssl_certificate " + issued.certificateFile + ";"},
         {"ssl_certificate_key /etc/ssl/toviread/download.key;",
          "ssl_certificate_key " + issued.keyFile + ";"},
         {"root /srv/toviread;", "root " + QDir(dataDir).absolutePath() + ";"}});
    // With clientPort 0 the client block stays empty, but client.conf is still written because
    // nginx.conf includes it. A secondClientPort of 0 points the second upstream at clientPort as
    // well.
    const QString client = clientPort == 0 ? QString() : adaptedBlock(
        "toviread-client.conf",
        {{"listen 443 ssl;", QString("listen 127.0.0.1:%1 ssl;").arg(ports[2])},
         {"ssl_certificate /etc/ssl/toviread/client.crt;",
          "ssl_certificate " + issued.certificateFile + ";"},
         {"ssl_certificate_key /etc/ssl/toviread/client.key;",
          "ssl_certificate_key " + issued.keyFile + ";"},
         {"access_log /var/log/nginx/toviread-client.access.log toviread_client;",
          "access_log " + clientAccessLog() + " toviread_client;"},
         {"error_log /var/log/nginx/toviread-client.error.log crit;",
          "error_log " + clientErrorLog() + " crit;"},
         {"server 127.0.0.1:8080 max_conns=64;",
          QString("server 127.0.0.1:%1 max_conns=64;").arg(clientPort)},
         {"server 127.0.0.1:8081 max_conns=64;",
          QString("server 127.0.0.1:%1 max_conns=64;").arg(secondClientPort ? secondClientPort : clientPort)}});
    // Set by adaptedBlock when either shipped block no longer has an expected line.
    if (!m_error.isEmpty())
        return;

    // One process in the foreground that serves as the user running the tests, with every
    // file it writes in the temporary folder.
    const QString main = QString(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log info;
events { worker_connections 64; }
http {
    access_log %1/access.log;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    include %1/download.conf;
    include %1/client.conf;
}
)").arg(dir);
    // All three files are written, client.conf even when empty, since the main configuration
    // includes both blocks.
    for (const auto &[name, text] : {std::pair{QStringLiteral("nginx.conf"), main},
                                     std::pair{QStringLiteral("download.conf"), download},
                                     std::pair{QStringLiteral("client.conf"), client}}) {
        QFile file(dir + '/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            m_error = "cannot write the configuration in " + dir;
            return;
        }
    }

    m_process.setProgram(nginx);
    // -p and -c keep every path inside the temporary folder. -e sends nginx's early errors to
    // errorLog(), whose contents the failure message at the end includes.
    m_process.setArguments({"-p", dir, "-c", dir + "/nginx.conf", "-e", errorLog()});
    m_process.start();
    if (!m_process.waitForStarted(kStartMs)) {
        m_error = "cannot start nginx: " + m_process.errorString();
        return;
    }
    // Polls every 50 ms until every needed port accepts, nginx exits, or kStartMs passes. The base
    // addresses are set only on success.
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (accepts(ports[0]) && accepts(ports[1]) && (clientPort == 0 || accepts(ports[2]))) {
            m_base = address("https", ports[0]);
            m_plainBase = address("http", ports[1]);
            if (clientPort != 0)
                m_clientBase = address("https", ports[2]);
            return;
        }
        QThread::msleep(50);
    }
    // Reached when nginx exited or never listened in time. The message combines the error log with
    // nginx's stderr.
    m_error = "nginx did not start listening: " + QString::fromUtf8(readFile(errorLog()))
        + QString::fromUtf8(m_process.readAllStandardError());
}

// Asks nginx to stop, and kills it if it has not finished within 5 s.
NginxServer::~NginxServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

} // namespace tv::test
