// What the reference server must not give away: passwords in its request log, its fault
// controls to any local page, and which user ids exist through its answer times.
#include "tests/tools/server/http_exchange.h"
#include "tests/tools/server/server_fixture.h"
#include "tests/support/support.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

using tv::test::ReferenceServer;
using tv::test::sendRaw;

// Each test gets a fresh reference server from the fixture. login() percent-encodes both the id
// and the password before sending them.
class SecretsTest : public tv::test::ServerFixture
{
protected:
    // The login as the player sends it; the server's answer.
    QByteArray login(const QString &id, const QString &password) const
    {
        // sendRaw sends the leading "//" as written, which is the form the player uses and the
        // form the log entries below expect.
        return sendRaw(m_server->clientBase(), "POST",
                       "//login.jsp?keynumber=" + QUrl::toPercentEncoding(id)
                           + "&pass=" + QUrl::toPercentEncoding(password) + "&clientType=0")
            .body;
    }
};

// Sends request bytes as they stand and waits for the server to close.
void sendBytes(const QString &base, const QByteArray &request)
{
    // Reads and discards whatever comes back until the server closes the connection or ten seconds
    // pass, so the request has been handled before the test reads the log.
    const QUrl url(base);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(request);
    ASSERT_TRUE(socket.waitForBytesWritten(5000));
    const QDeadlineTimer deadline(10000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(200);
        socket.readAll();
    }
}

int modeOf(const QString &path)
{
    struct stat st {};
    // Only the permission bits (mask 07777) are returned, e.g. 0600; the result is -1 when stat
    // fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST_F(SecretsTest, RequestLogKeepsThePathsButNoPassword)
{
    // The password holds characters that percent-encoding changes ('@', '%', '&', ' ', '#'), so
    // the log can be searched for both its plain and its encoded form.
    const QByteArray secret = "s3cret@%&x #y";
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(secret));
    const QString base = m_server->clientBase();
    EXPECT_EQ(login("demo", QString::fromLatin1(secret)), "0");
    sendRaw(base, "POST", "//register.jsp?keynumber=demo&pass=" + encoded + "&clientType=0",
            "agentType=toviread");
    // The password is masked wherever it stands in the query, last here and first in the next
    // request, while other values such as "demo%20" stay encoded as received.
    sendRaw(base, "POST", "//exit.jsp?userType=0&keynumber=demo%20&pass=" + encoded);
    sendRaw(base, "POST", "//exit.jsp?pass=" + encoded + "&keynumber=demo");
    // A page loaded from the registration names it as its Referer.
    sendBytes(base, "GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\nReferer: " + base.toLatin1()
                        + "/register.jsp?keynumber=demo&pass=" + encoded
                        + "\r\nConnection: close\r\n\r\n");

    const QList<tv::test::LoggedRequest> logged = m_server->requests();
    QStringList seen;
    for (const auto &r : logged)
        seen << r.path + '?' + r.query;
    // Each logged query shows pass=*** in place of the value. The notice page has no query, so it
    // logs as its path followed by a bare "?".
    EXPECT_EQ(seen, (QStringList{"//login.jsp?keynumber=demo&pass=***&clientType=0",
                                 "//register.jsp?keynumber=demo&pass=***&clientType=0",
                                 "//exit.jsp?userType=0&keynumber=demo%20&pass=***",
                                 "//exit.jsp?pass=***&keynumber=demo",
                                 "/notice_content.jsp?"}));
    QFile log(m_server->logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The closing quote means this text ends a field, so it comes from the logged Referer header,
    // which is masked as well.
    EXPECT_TRUE(text.contains("register.jsp?keynumber=demo&pass=***\"")) << text.constData();
    // None of these may appear: the plain password, its plain tail, its encoded tail or the
    // encoded '&' from inside it. The last one would show if masking ended at that encoded
    // ampersand.
    for (const QByteArray part : {"s3cret", "x #y", "x%20%23y", "%26x"})
        EXPECT_FALSE(text.contains(part)) << part.constData();
    // The log file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(m_server->logPath()), 0600);
}

// Starts the server binary directly on a log that already exists with mode 0644.
TEST(RequestLog, AnExistingLogIsMadePrivate)
{
    QTemporaryDir temp;
    const QString logPath = temp.filePath("requests.jsonl");
    {
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("earlier\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(logPath).constData(), 0644), 0);
    QProcess server;
    server.start(tv::test::binDir() + "/toviread-server",
                 {"--data", temp.path(), "--log", logPath});
    // The mode is checked only after the start line has been read, so the server has had time to
    // change it by then.
    ASSERT_TRUE(server.waitForReadyRead(20000));
    EXPECT_TRUE(server.readLine().startsWith("toviread-server client="));
    EXPECT_EQ(modeOf(logPath), 0600);
    server.terminate();
    server.waitForFinished(5000);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "earlier\n"); // appended to, never emptied
}

TEST_F(SecretsTest, ControlsNeedTheTokenOfTheStartLine)
{
    // The 32-character token is the one from the server's start line; only a request that carries
    // exactly this token may change faults.
    const QByteArray token = m_server->controlToken();
    ASSERT_EQ(token.size(), 32);
    // This form sets status:500 on the "download/" prefix. Each case puts a different token field
    // in front of it.
    const QByteArray fault = "&prefix=download%2F&rule=status%3A500";
    const struct
    {
        const char *what;
        QByteArray form;
        int status;
    } cases[] = {
        {"no token (a local page's form)", fault.mid(1), 403},
        {"empty token", "token=" + fault, 403},
        {"wrong token", "token=" + QByteArray(32, '0') + fault, 403},
        {"token cut short", "token=" + token.left(31) + fault, 403},
        {"token of the start line", "token=" + token + fault, 200},
    };
    const QString login = m_server->downloadBase() + "download/common/login.jpg";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sendRaw(m_server->clientBase(), "POST", "/__control/fault", c.form).status,
                  c.status);
        // A refused control request must leave downloads untouched (200). The accepted one makes
        // the next download answer 500, and that fault stays in place after the loop.
        EXPECT_EQ(tv::test::send("GET", login).status, c.status == 200 ? 500 : 200);
    }
    // Clearing needs the token too. Without it the fault from the last case stays, and login.jpg
    // still fails.
    EXPECT_EQ(sendRaw(m_server->clientBase(), "POST", "/__control/clear").status, 403);
    EXPECT_EQ(tv::test::send("GET", login).status, 500);
    // The fixture's clearFaults() succeeds where the bare request did not, and downloads answer
    // 200 again.
    EXPECT_TRUE(m_server->clearFaults());
    EXPECT_EQ(tv::test::send("GET", login).status, 200);
}

// An unknown id must cost the server the same work as a known one with a wrong password.
TEST_F(SecretsTest, UnknownIdsAnswerNoFasterThanKnownOnes)
{
    // 33 attempts from one address: more than the login limit lets through by default.
    m_server =
        std::make_unique<ReferenceServer>(s_data->path(), QStringList{"--login-limit", "100"});
    // The fixture's server has been replaced by one with a higher login limit, so all 33 attempts
    // are handled as ordinary wrong logins.
    ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    // Measures one whole wrong login, request and answer, in nanoseconds. Each attempt must still
    // be refused with "0".
    auto timeOf = [&](const QString &id) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(login(id, "wrong"), "0") << qPrintable(id);
        return clock.nsecsElapsed();
    };
    std::vector<qint64> known, unknown, empty;
    // The three kinds of id are interleaved over 11 rounds, so slow spells on the machine affect
    // all of them alike.
    for (int i = 0; i < 11; ++i) {
        known.push_back(timeOf("demo"));
        unknown.push_back(timeOf("nobody"));
        empty.push_back(timeOf(""));
    }
    // The vector is taken by value so nth_element can reorder the copy; with 11 samples the median
    // is element 5.
    auto median = [](std::vector<qint64> v) {
        std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
        return double(v[v.size() / 2]);
    };
    // Without the dummy derivation an unknown id answers about ten times faster.
    EXPECT_GT(median(unknown), 0.5 * median(known));
    EXPECT_GT(median(empty), 0.5 * median(known));
}

} // namespace
