// What one client can make the reference servers spend: bodies and request heads past their
// caps are refused without being buffered, and login attempts are limited per user id and per
// client address.
#include "tests/tools/server/server_fixture.h"
#include "tests/support/raw_http.h"
#include "tests/support/support.h"
#include "tools/server/database.h"
#include "tools/server/login_limiter.h"
#include "tools/server/users.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

using tv::test::DataFolder;
using tv::test::ReferenceServer;
using tv::test::sendRaw;

constexpr int kWaitMs = 20000;
constexpr qint64 kMiB = 1024 * 1024;
// How much the server's peak resident memory may grow while refusing a large request.
constexpr qint64 kMemoryGrowthKiB = 20 * 1024;

// The peak resident memory of a process in KiB (VmHWM), or -1.
qint64 peakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A request written as a client that reads while it writes: the head, then `pieces` copies of
// `piece`, then `tail`; sending stops as soon as the server answers or closes.
struct Exchange
{
    int status = 0;        // 0: no answer
    qint64 sentBytes = 0;  // of the whole request
    qint64 totalBytes = 0; // the whole request
};

Exchange exchange(const QString &base, const QByteArray &head, const QByteArray &piece,
                  qint64 pieces, const QByteArray &tail)
{
    Exchange result;
    result.totalBytes = head.size() + piece.size() * pieces + tail.size();
    const QUrl url(base);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(url.port()));
    ::inet_pton(AF_INET, url.host().toLatin1().constData(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return result;
    }
    qint64 piecesLeft = pieces;
    QByteArray pending = head;
    auto refill = [&] {
        if (!pending.isEmpty())
            return;
        if (piecesLeft > 0) {
            pending = piece;
            --piecesLeft;
        } else if (!tail.isEmpty() && result.sentBytes < result.totalBytes) {
            pending = tail;
        }
    };
    QByteArray answer;
    bool writing = true;
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        refill();
        writing = writing && !pending.isEmpty();
        pollfd p{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, n);
            writing = false; // the server has answered: the rest of the request is moot
            continue;
        }
        const ssize_t n = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
        if (n < 0) {
            writing = false;
            continue;
        }
        result.sentBytes += n;
        pending.remove(0, n);
    }
    ::close(fd);
    if (answer.startsWith("HTTP/1."))
        result.status = answer.mid(9, 3).toInt();
    return result;
}

QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

using LimitsTest = tv::test::ServerFixture;

// 16 MiB sent to either server, with a declared length or in chunks: refused with 413 once the
// cap is passed, and the server's peak memory hardly moves.
TEST_F(LimitsTest, LargeBodiesAreRefusedWithoutBeingBuffered)
{
    const QByteArray piece(64 * 1024, 'x');
    const qint64 pieces = 16 * kMiB / piece.size();
    const struct
    {
        bool onClient;
        QByteArray path;
        bool chunked;
    } cases[] = {
        {true, "/login.jsp?keynumber=demo&pass=x&clientType=0", false},
        {true, "/login.jsp?keynumber=demo&pass=x&clientType=0", true},
        {true, "/register.jsp", false},
        {false, "/download/common/login.jpg", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.path + (c.chunked ? " chunked" : " length")).constData());
        const QString base = c.onClient ? m_server->clientBase() : m_server->downloadBase();
        const qint64 before = peakResidentKiB(m_server->processId());
        ASSERT_GT(before, 0);
        const QByteArray framing = c.chunked
            ? QByteArray("Transfer-Encoding: chunked")
            : "Content-Length: " + QByteArray::number(piece.size() * pieces);
        const QByteArray head =
            "POST " + c.path + " HTTP/1.1\r\nHost: x\r\n" + framing + "\r\n\r\n";
        const Exchange sent = exchange(base, head, c.chunked ? chunk(piece) : piece, pieces,
                                       c.chunked ? QByteArray("0\r\n\r\n") : QByteArray());
        EXPECT_EQ(sent.status, 413);
        const qint64 after = peakResidentKiB(m_server->processId());
        EXPECT_LT(after - before, kMemoryGrowthKiB) << before << " KiB before, " << after;
    }
    // The server still answers.
    EXPECT_EQ(sendRaw(m_server->downloadBase(), "GET", "/download/common/pass.dll").status, 404);
}

// A declared length over the cap is answered at once: the body is never waited for, and a
// client waiting for "100 Continue" is not told to send it.
TEST_F(LimitsTest, ADeclaredLengthOverTheCapIsAnsweredBeforeTheBody)
{
    const QByteArray head = "POST /register.jsp HTTP/1.1\r\nHost: x\r\nContent-Length: "
        + QByteArray::number(400 * kMiB) + "\r\n";
    for (const QByteArray &expect : {QByteArray(), QByteArray("Expect: 100-continue\r\n")}) {
        SCOPED_TRACE(expect.constData());
        EXPECT_EQ(exchange(m_server->clientBase(), head + expect + "\r\n", {}, 0, {}).status, 413);
    }
    EXPECT_EQ(m_server->requestsFor("/register.jsp"), 0); // refused before the site saw it
}

// Bodies up to the cap still arrive as sent, with a length or in chunks.
TEST_F(LimitsTest, BodiesWithinTheCapArrive)
{
    const QByteArray body = "agentType=toviread";
    const Exchange chunked = exchange(m_server->clientBase(),
                                      "POST /register.jsp HTTP/1.1\r\nHost: x\r\n"
                                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n",
                                      chunk(body.left(5)), 1, chunk(body.mid(5)) + "0\r\n\r\n");
    EXPECT_EQ(chunked.status, 200);
    const QByteArray large(64 * 1024, 'y');
    EXPECT_EQ(sendRaw(m_server->clientBase(), "POST", "/notice_content.jsp", large).status, 200);
    const auto logged = m_server->requests();
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0].body, QString::fromLatin1(body));
    EXPECT_EQ(logged[1].body.size(), large.size());
}

// Request heads have a cap too: many headers, or one endless line, are refused, and a long
// line is not buffered.
TEST_F(LimitsTest, OverlongHeadsAreRefused)
{
    QByteArray manyHeaders;
    for (int i = 0; i < 2000; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(80, 'f') + "\r\n";
    const struct
    {
        const char *name;
        QByteArray head;
        QByteArray piece;
        qint64 pieces;
        QByteArray tail;
    } cases[] = {
        {"2000 headers", "GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\n" + manyHeaders, {}, 0,
         "Connection: close\r\n\r\n"},
        {"32 MiB header line", "GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\nX-Long: ",
         QByteArray(64 * 1024, 'l'), 32 * kMiB / (64 * 1024), "\r\nConnection: close\r\n\r\n"},
        {"32 MiB request line", "GET /notice_content.jsp?", QByteArray(64 * 1024, 'q'),
         32 * kMiB / (64 * 1024), " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = peakResidentKiB(m_server->processId());
        const Exchange sent = exchange(m_server->clientBase(), c.head, c.piece, c.pieces, c.tail);
        EXPECT_TRUE(sent.status == 431 || sent.status == 400 || sent.status == 414) << sent.status;
        const qint64 after = peakResidentKiB(m_server->processId());
        EXPECT_LT(after - before, kMemoryGrowthKiB) << before << " KiB before, " << after;
    }
    // An ordinary head with a few kilobytes of headers is fine.
    const QByteArray ordinaryHead = "GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\n"
        + manyHeaders.left(4000) + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(exchange(m_server->clientBase(), ordinaryHead, {}, 0, {}).status, 200);
}

class LoginLimitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.write("client/users.txt",
                                 (tv::server::userLine("demo", "tovi2026") + '\n'
                                  + tv::server::userLine("kid", "abc") + '\n')
                                     .toUtf8()));
        m_server = std::make_unique<ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    // The login as the player sends it, from a loopback address of the test's choice.
    QByteArray login(const QString &id, const QString &password, const QString &from) const
    {
        return sendRaw(m_server->clientBase(), "POST",
                       "//login.jsp?keynumber=" + QUrl::toPercentEncoding(id)
                           + "&pass=" + QUrl::toPercentEncoding(password) + "&clientType=0",
                       {}, from)
            .body;
    }

    DataFolder m_data{false};
    std::unique_ptr<ReferenceServer> m_server;
};

// Ten attempts a minute per user id and per client address; past that the answer is the
// ordinary failure, right password or not, and other ids and addresses are counted apart.
TEST_F(LoginLimitTest, TheEleventhAttemptInAMinuteFails)
{
    const QString first = "127.0.0.1", second = "127.0.0.2";
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(login("demo", "wrong", first), "0") << i;
    EXPECT_GT(login("demo", "tovi2026", first).toInt(), 0); // the tenth still counts
    EXPECT_EQ(login("demo", "tovi2026", first), "0");       // the eleventh: a plain failure
    EXPECT_EQ(login("kid", "abc", first), "0");             // that address has used its ten
    EXPECT_EQ(login("demo", "tovi2026", second), "0");      // that id has used its ten
    EXPECT_GT(login("kid", "abc", second).toInt(), 0);      // a fresh id from a fresh address
    // Every attempt reached the site and was logged as usual.
    EXPECT_EQ(m_server->requestsFor("//login.jsp"), 14);
}

TEST(LoginLimiter, WindowsEndAndTheTablesStayBounded)
{
    using tv::server::LoginLimiter;
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto database = tv::server::Database::open(tv::server::defaultDatabase(folder.path()));
    ASSERT_TRUE(database) << database.error();
    const qint64 start = 1'800'000'000'000; // ms since the epoch
    auto seconds = [](qint64 s) { return s * 1000; };
    const qint64 window = std::chrono::milliseconds(tv::server::kLoginWindow).count();
    LoginLimiter limiter(**database, 3, 100);
    auto admit = [&](const QString &id, const QString &address, qint64 at) {
        const auto admitted = limiter.admit(id, address, at);
        EXPECT_TRUE(admitted) << admitted.error();
        return admitted && *admitted;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(admit("demo", "10.0.0.1", start + seconds(i)));
    EXPECT_FALSE(admit("demo", "10.0.0.2", start + seconds(10)));
    EXPECT_FALSE(admit("kid", "10.0.0.1", start + seconds(10)));
    // A refused attempt is not counted against the other key.
    EXPECT_TRUE(admit("kid", "10.0.0.2", start + seconds(10)));
    // The window of "demo" and of 10.0.0.1 started with their first attempt.
    EXPECT_TRUE(admit("demo", "10.0.0.1", start + window));

    // A flood of new ids from many addresses fills the tables; while every window runs, new
    // ids are refused, known ones keep their count, and once the windows end there is room.
    const qint64 flood = start + seconds(100);
    int admitted = 0;
    for (int i = 0; i < 300; ++i)
        admitted += admit(QString("id%1").arg(i), QString("10.1.%1.%2").arg(i / 3).arg(i % 3), flood)
            ? 1
            : 0;
    EXPECT_LE(admitted, 100);
    EXPECT_GE(admitted, 97);
    EXPECT_FALSE(admit("someone", "10.9.9.9", flood + seconds(1)));
    EXPECT_TRUE(admit("someone", "10.9.9.9", flood + window));
}

} // namespace
