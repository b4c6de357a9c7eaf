// Several servers on one PostgreSQL database behave as one: a session held on one is held on
// all and ended from any, a killed server loses nothing, the login limit counts across them,
// a database that goes away while they run makes them answer 503 until it is back, and the
// shipped nginx block fronts them as one.
#include "tests/tools/server/postgres_cluster.h"
#include "tests/support/nginx_server.h"
#include "tests/support/raw_http.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"
#include "tools/server/users.h"

#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

using tv::test::DataFolder;
using tv::test::NginxServer;
using tv::test::PostgresCluster;
using tv::test::ReferenceServer;
using tv::test::sendRaw;

class InstancesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_postgres = std::make_unique<PostgresCluster>();
        s_data = std::make_unique<DataFolder>();
    }
    static void TearDownTestSuite()
    {
        s_postgres.reset();
        s_data.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_postgres->isRunning()) << qPrintable(s_postgres->error());
        ASSERT_TRUE(s_data->error().isEmpty()) << qPrintable(s_data->error());
        for (auto &server : m_servers) {
            server = start();
            ASSERT_TRUE(server->isRunning()) << qPrintable(server->error());
        }
    }

    std::unique_ptr<ReferenceServer> start(const QStringList &extra = {}) const
    {
        // Many logins of one id in a minute across the suite: a limit well above them, unless
        // a test gives its own (the last one given counts).
        return std::make_unique<ReferenceServer>(
            s_data->path(),
            QStringList{"--database", s_postgres->uri(), "--login-limit", "1000"} + extra);
    }

    static QByteArray login(const ReferenceServer &server, const QString &from = {},
                            const QByteArray &user = "demo", const QByteArray &password = "tovi2026")
    {
        return sendRaw(server.clientBase(), "POST",
                       "//login.jsp?keynumber=" + user + "&pass=" + password + "&clientType=0", {},
                       from)
            .body;
    }
    static QByteArray logout(const ReferenceServer &server)
    {
        return sendRaw(server.clientBase(), "POST",
                       "//exit.jsp?userType=0&keynumber=demo%20&pass=tovi2026")
            .body;
    }

    static inline std::unique_ptr<PostgresCluster> s_postgres;
    static inline std::unique_ptr<DataFolder> s_data;
    std::unique_ptr<ReferenceServer> m_servers[2];
};

TEST_F(InstancesTest, ASessionIsHeldAndEndedAcrossServersAndOutlivesAKilledOne)
{
    ReferenceServer &a = *m_servers[0];
    ReferenceServer &b = *m_servers[1];
    EXPECT_EQ(logout(a), "1"); // whatever an earlier test left
    const int first = login(a).toInt();
    EXPECT_GT(first, 0);
    EXPECT_EQ(login(b), "-2");
    EXPECT_EQ(logout(b), "1");
    const int second = login(a).toInt();
    EXPECT_GT(second, first);

    // A server killed outright: its session is in the database, held for the others.
    ::kill(pid_t(a.processId()), SIGKILL);
    m_servers[0].reset();
    EXPECT_EQ(login(b), "-2");
    EXPECT_EQ(logout(b), "1");
    const int third = login(b).toInt();
    EXPECT_GT(third, second);

    // A new server goes on where the killed one stopped.
    m_servers[0] = start();
    ASSERT_TRUE(m_servers[0]->isRunning()) << qPrintable(m_servers[0]->error());
    EXPECT_EQ(login(*m_servers[0]), "-2");
    EXPECT_EQ(logout(*m_servers[0]), "1");
}

TEST_F(InstancesTest, TheLoginLimitCountsAcrossServers)
{
    // Three attempts a minute for one id, shared by both servers.
    ASSERT_TRUE(s_data->write("client/users.txt",
                              (tv::server::userLine("counted", "pw") + '\n').toUtf8()));
    for (auto &server : m_servers) {
        server = start({"--login-limit", "3", "--login-hold", "0"});
        ASSERT_TRUE(server->isRunning()) << qPrintable(server->error());
    }
    const QString address = "127.0.0.7";
    EXPECT_GT(login(*m_servers[0], address, "counted", "pw").toInt(), 0);
    EXPECT_GT(login(*m_servers[1], address, "counted", "pw").toInt(), 0);
    EXPECT_GT(login(*m_servers[0], address, "counted", "pw").toInt(), 0);
    EXPECT_EQ(login(*m_servers[1], address, "counted", "pw"), "0");
    EXPECT_EQ(login(*m_servers[0], "127.0.0.8", "counted", "pw"), "0");
}

TEST_F(InstancesTest, ADatabaseThatGoesAwayIsAnsweredWith503UntilItIsBack)
{
    ReferenceServer &a = *m_servers[0];
    auto status = [&](const QByteArray &target) {
        return sendRaw(a.clientBase(), "POST", target).status;
    };
    EXPECT_EQ(status("/healthz"), 200);
    ASSERT_TRUE(s_postgres->stop()) << qPrintable(s_postgres->error());
    EXPECT_EQ(status("/healthz"), 503);
    EXPECT_EQ(status("//login.jsp?keynumber=demo&pass=tovi2026&clientType=0"), 503);
    EXPECT_EQ(status("//exit.jsp?userType=0&keynumber=demo%20&pass=tovi2026"), 503);
    // What needs no database is served on.
    EXPECT_EQ(status("/notice_content.jsp"), 200);
    EXPECT_EQ(status("/update_content/getContent1.jsp"), 200);

    ASSERT_TRUE(s_postgres->start()) << qPrintable(s_postgres->error());
    EXPECT_TRUE(tv::test::waitUntil([&] { return status("/healthz") == 200; }, 20000));
    EXPECT_EQ(logout(a), "1");
    EXPECT_GT(login(a).toInt(), 0);
    EXPECT_EQ(login(*m_servers[1]), "-2");
    EXPECT_TRUE(a.isRunning());
    EXPECT_TRUE(m_servers[1]->isRunning());
}

// Servers started together on an empty database make its schema once between them.
TEST_F(InstancesTest, ServersStartingTogetherMigrateOnce)
{
    const QString uri = s_postgres->createDatabase("together");
    ASSERT_FALSE(uri.isEmpty()) << qPrintable(s_postgres->error());
    std::vector<std::unique_ptr<QProcess>> servers;
    for (int i = 0; i < 4; ++i) {
        servers.push_back(std::make_unique<QProcess>());
        servers.back()->start(tv::test::binDir() + "/toviread-server",
                              {"--data", s_data->path(), "--database", uri});
    }
    for (auto &server : servers) {
        ASSERT_TRUE(tv::test::waitUntil([&] { return server->canReadLine()
                                                  || server->state() == QProcess::NotRunning; },
                                        60000));
        EXPECT_TRUE(server->readLine().startsWith("toviread-server client="))
            << server->readAllStandardError().constData();
    }
    const ReferenceServer check(s_data->path(), {"--database", uri});
    ASSERT_TRUE(check.isRunning()) << qPrintable(check.error());
    ASSERT_TRUE(s_data->write("client/users.txt",
                              (tv::server::userLine("together", "pw") + '\n').toUtf8()));
    EXPECT_GT(login(check, {}, "together", "pw").toInt(), 1000);
    for (auto &server : servers) {
        server->terminate();
        EXPECT_TRUE(server->waitForFinished(10000));
        EXPECT_EQ(server->exitCode(), 0);
    }
}

// The shipped client block in front of both servers: one address for the programs, and a
// server killed behind it is skipped.
TEST_F(InstancesTest, NginxFrontsBothServersAndSkipsAKilledOne)
{
    if (NginxServer::program().isEmpty())
        GTEST_SKIP() << "nginx is not installed";
    const NginxServer nginx(s_data->path(), quint16(QUrl(m_servers[0]->clientBase()).port()),
                            NginxServer::Certificate::Valid,
                            quint16(QUrl(m_servers[1]->clientBase()).port()));
    ASSERT_TRUE(nginx.isRunning()) << qPrintable(nginx.error());
    auto send = [&](const QByteArray &target) {
        return sendRaw(nginx.clientBase(), "POST", target, {}, {}, nginx.caFile());
    };
    const QByteArray exit = "//exit.jsp?userType=0&keynumber=demo%20&pass=tovi2026";
    const QByteArray login = "//login.jsp?keynumber=demo&pass=tovi2026&clientType=0";
    EXPECT_EQ(send(exit).body, "1");
    EXPECT_GT(send(login).body.toInt(), 0);
    // Whichever server each request reaches, the session is one.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(send(login).body, "-2") << i;
    ::kill(pid_t(m_servers[0]->processId()), SIGKILL);
    m_servers[0].reset();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(send(login).status, 200) << i;
        EXPECT_EQ(send(login).body, "-2") << i;
    }
    EXPECT_EQ(send(exit).body, "1");
    EXPECT_GT(send(login).body.toInt(), 0);
    EXPECT_EQ(send("/healthz").status, 200);
}

} // namespace
