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

namespace tv::test {

namespace {

constexpr int kStartMs = 10000;

// A loopback port that was free a moment ago.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

QString NginxServer::program()
{
    for (const QString &path : {QStringLiteral("/usr/sbin/nginx"), QStringLiteral("/usr/bin/nginx")}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(QStringLiteral("nginx"));
}

NginxServer::NginxServer(const QString &dataDir)
{
    const QString nginx = program();
    if (nginx.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed");
        return;
    }
    QFile shipped(sourceDir() + "/tools/server/nginx/toviread-download.conf");
    if (!shipped.open(QIODevice::ReadOnly)) {
        m_error = "cannot read " + shipped.fileName();
        return;
    }
    QString block = QString::fromUtf8(shipped.readAll());
    const quint16 port = freePort();
    if (!block.contains("listen 127.0.0.1:8081;") || !block.contains("root /srv/toviread;")) {
        m_error = QStringLiteral("the shipped server block lost its listen or root line");
        return;
    }
    block.replace("listen 127.0.0.1:8081;", QString("listen 127.0.0.1:%1;").arg(port));
    block.replace("root /srv/toviread;", "root " + QDir(dataDir).absolutePath() + ";");

    // One process in the foreground that serves as the user running the tests, with every
    // file it writes in the temporary folder.
    const QString dir = m_temp.path();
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
    include %1/server.conf;
}
)").arg(dir);
    QFile mainFile(dir + "/nginx.conf");
    QFile serverFile(dir + "/server.conf");
    if (!mainFile.open(QIODevice::WriteOnly) || mainFile.write(main.toUtf8()) < 0
        || !serverFile.open(QIODevice::WriteOnly) || serverFile.write(block.toUtf8()) < 0) {
        m_error = "cannot write the configuration in " + dir;
        return;
    }
    mainFile.close();
    serverFile.close();

    m_process.setProgram(nginx);
    m_process.setArguments({"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
    m_process.start();
    if (!m_process.waitForStarted(kStartMs)) {
        m_error = "cannot start nginx: " + m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (accepts(port)) {
            m_base = QString("http://127.0.0.1:%1/").arg(port);
            return;
        }
        QThread::msleep(50);
    }
    m_error = "nginx did not start listening: " + QString::fromUtf8(readFile(errorLog()))
        + QString::fromUtf8(m_process.readAllStandardError());
}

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

QString NginxServer::errorLog() const
{
    return m_temp.path() + "/error.log";
}

} // namespace tv::test
