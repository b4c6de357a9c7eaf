// The client server under 32 concurrent clients on loopback, all in one run:
//   - content lists (getContent1.jsp, kept-alive connections) and logins (a full login each:
//     limiter, key derivation, session) a second, on one instance on SQLite, on one instance on
//     PostgreSQL and on two instances on that PostgreSQL (clients alternating between them);
//     the ratio two/one on PostgreSQL;
//   - the same content list file served by nginx (plain http, its own worker processes), and
//     the one-instance SQLite figure against it: the last line,
//       server: ratio=<ours / nginx> (target >= 0.25)
//   - the flat-file server this one replaced (users in a file, sessions in memory), built from
//     its last commit by bench_server_reference, on the same requests: one instance on SQLite
//     must not fall below it.
#include "load.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"
#include "tests/tools/server/postgres_cluster.h"
#include "tools/server/users.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <memory>

namespace {

using tv::bench::Target;

constexpr int kClients = 32;
constexpr double kSeconds = 3.0;

// toviread-server as an operator runs it: no request log.
class Instance
{
public:
    Instance(const QString &data, const QStringList &extra,
             const QString &program = tv::test::binDir() + "/toviread-server")
    {
        m_process.setProgram(program);
        m_process.setArguments(QStringList{"--data", data, "--login-hold", "0", "--login-limit",
                                           "100000000"}
                               + extra);
        m_process.start();
        QByteArray out;
        const QDeadlineTimer deadline(20000);
        while (!out.contains('\n') && !deadline.hasExpired() && m_process.waitForReadyRead(1000))
            out += m_process.readAllStandardOutput();
        const auto match = QRegularExpression("client=http://127.0.0.1:(\\d+)/").match(QString::fromUtf8(out));
        if (match.hasMatch())
            m_port = quint16(match.captured(1).toUInt());
        else
            std::fprintf(stderr, "toviread-server did not start: %s\n",
                         m_process.readAllStandardError().constData());
    }
    ~Instance()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// nginx serving the content list file at the path the client server answers it on.
class Nginx
{
public:
    explicit Nginx(const QString &data)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        const QString dir = m_temp.path();
        QFile conf(dir + "/nginx.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(QString(R"(daemon off;
user root;
worker_processes auto;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    keepalive_requests 100;
    server {
        listen 127.0.0.1:%2;
        location = /update_content/getContent1.jsp {
            default_type "text/plain; charset=utf-8";
            alias %3/client/content/all.txt;
        }
    }
}
)").arg(dir).arg(m_port).arg(data).toUtf8());
        conf.close();
        m_process.start("nginx", {"-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"});
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(200))
                return;
            QThread::msleep(50);
        }
        m_port = 0;
    }
    ~Nginx()
    {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_temp;
    QProcess m_process;
    quint16 m_port = 0;
};

QByteArray contentListRequest(int)
{
    return "GET /update_content/getContent1.jsp HTTP/1.1\r\nHost: bench\r\n\r\n";
}

QByteArray loginRequest(int index)
{
    return QStringLiteral("GET /login.jsp?keynumber=bench%1&pass=pw%1&clientType=0 HTTP/1.1\r\n"
                          "Host: bench\r\n\r\n")
        .arg(index)
        .toUtf8();
}

struct Figures
{
    double contentList = 0;
    double logins = 0;
};

Figures measure(const QList<Target> &targets, const char *name)
{
    Figures figures;
    qint64 failed = 0;
    figures.contentList = tv::bench::requestsPerSecond(
        targets, kClients, kSeconds, contentListRequest, [](const QByteArray &body) { return !body.isEmpty(); },
        &failed);
    std::printf("%-28s content list %9.0f /s (%lld failed)\n", name, figures.contentList,
                qlonglong(failed));
    figures.logins = tv::bench::requestsPerSecond(
        targets, kClients, kSeconds, loginRequest, [](const QByteArray &body) { return body.toInt() > 0; },
        &failed);
    std::printf("%-28s logins       %9.0f /s (%lld failed)\n", name, figures.logins,
                qlonglong(failed));
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const tv::test::DataFolder data;
    if (!data.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(data.error()));
        return 1;
    }
    QByteArray users;
    for (int i = 0; i < kClients; ++i)
        users += (tv::server::userLine(QStringLiteral("bench%1").arg(i), QStringLiteral("pw%1").arg(i)) + '\n').toUtf8();
    data.write("client/users.txt", users);

    const Nginx nginx(data.path());
    if (nginx.port() == 0) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    qint64 failed = 0;
    const double nginxList = tv::bench::requestsPerSecond(
        {Target{nginx.port()}}, kClients, kSeconds, contentListRequest,
        [](const QByteArray &body) { return !body.isEmpty(); }, &failed);
    std::printf("%-28s content list %9.0f /s (%lld failed)\n", "nginx, same file", nginxList,
                qlonglong(failed));

    Figures flatFile;
    {
        const Instance old(data.path(), {}, QStringLiteral(TOVIREAD_FLAT_FILE_SERVER));
        if (old.port() == 0) {
            std::fprintf(stderr, "the flat-file server is not built: scripts/bench.sh server "
                                 "builds it (bench_server_reference)\n");
            return 1;
        }
        flatFile = measure({Target{old.port()}}, "flat-file server (before)");
    }
    Figures sqlite;
    {
        const Instance one(data.path(), {});
        if (one.port() == 0)
            return 1;
        // Each answer on a kept-alive connection (the flat-file server took 42 ms a request).
        std::printf("%-28s kept-alive answer, median %.2f ms (target <= 5)\n",
                    "one instance, SQLite",
                    tv::bench::medianAnswerMs(Target{one.port()}, 200, contentListRequest(0)));
        sqlite = measure({Target{one.port()}}, "one instance, SQLite");
    }
    const tv::test::PostgresCluster postgres;
    if (!postgres.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(postgres.error()));
        return 1;
    }
    Figures single;
    Figures pair;
    {
        const Instance a(data.path(), {"--database", postgres.uri()});
        if (a.port() == 0)
            return 1;
        single = measure({Target{a.port()}}, "one instance, PostgreSQL");
        const Instance b(data.path(), {"--database", postgres.uri()});
        if (b.port() == 0)
            return 1;
        pair = measure({Target{a.port()}, Target{b.port()}}, "two instances, PostgreSQL");
    }
    std::printf("two/one on PostgreSQL: content list %.2f, logins %.2f\n",
                pair.contentList / single.contentList, pair.logins / single.logins);
    std::printf("one instance on SQLite against the flat-file server: content list %.2f x, "
                "logins %.2f x (target >= 1)\n",
                sqlite.contentList / flatFile.contentList, sqlite.logins / flatFile.logins);
    std::printf("server: ratio=%.3f (target >= 0.25)\n", sqlite.contentList / nginxList);
    return 0;
}
