// How the client server serves connections: a kept-alive connection is answered at once and
// carries many requests, a request head has a deadline whatever the pace of its bytes, and
// slow clients of one address take no more than their share, so others are answered at once.
#include "tests/tools/server/server_fixture.h"
#include "tests/support/raw_http.h"
#include "tests/support/support.h"
#include "tools/server/bounded_server.h"

#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

using tv::test::sendRaw;

// A connected socket from a loopback address of the test's choice; closed with the object.
class Client
{
public:
    Client(const QString &base, const char *from)
    {
        const QUrl url(base);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(url.port()));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        m_connected = m_fd >= 0
            && ::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0
            && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0;
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_connected; }
    bool send(const QByteArray &bytes) const
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // What arrives within ms, up to the end of one answer with a Content-Length (or until the
    // peer closes); empty when nothing came.
    QByteArray answer(int ms) const
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, n);
            const qsizetype end = got.indexOf("\r\n\r\n");
            const qsizetype length = got.indexOf("Content-Length: ");
            if (end > 0 && length > 0
                && got.size() >= end + 4 + got.mid(length + 16, end - length).split('\r')[0].toInt())
                break;
        }
        return got;
    }
    // Whether the peer refused the connection within ms: answered 503 or closed it (a close
    // with the client's bytes unread resets the connection, which may take the answer along).
    bool refusedWithin(int ms) const
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n <= 0 || QByteArray(buffer, int(n)).startsWith("HTTP/1.1 503");
    }
    // Whether the peer closed the connection within ms (what it sent before is skipped).
    bool closedWithin(int ms) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                return false;
            char buffer[4096];
            if (::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

using ServingTest = tv::test::ServerFixture;

// One kept-alive connection carries many requests, each answered without waiting for the
// client's delayed acknowledgement (which costs 40 ms a request on Linux).
TEST_F(ServingTest, AKeptAliveConnectionIsAnsweredAtOnce)
{
    const Client client(m_server->clientBase(), "127.0.0.1");
    ASSERT_TRUE(client.connected());
    std::vector<qint64> times;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(client.send("POST /update_content/getContent1.jsp HTTP/1.1\r\nHost: x\r\n"
                                "Content-Length: 0\r\n\r\n"));
        const QByteArray answer = client.answer(5000);
        times.push_back(clock.nsecsElapsed());
        ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << i << answer.constData();
        ASSERT_FALSE(answer.contains("Connection: close")) << i;
    }
    std::nth_element(times.begin(), times.begin() + qsizetype(times.size() / 2), times.end());
    EXPECT_LT(times[times.size() / 2], 20'000'000) << "median in ns";
}

// A head trickled a byte at a time is cut at its deadline, without an answer.
TEST_F(ServingTest, ARequestHeadHasADeadlineWhateverItsPace)
{
    const Client client(m_server->clientBase(), "127.0.0.2");
    ASSERT_TRUE(client.connected());
    const QByteArray head = "GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\nX-Slow: "
        + QByteArray(200, 'a');
    QElapsedTimer clock;
    clock.start();
    bool closed = false;
    for (qsizetype i = 0; i < head.size() && !closed; ++i) {
        client.send(head.mid(i, 1));
        closed = client.closedWithin(250); // also the pace of the bytes
    }
    EXPECT_TRUE(closed);
    const qint64 deadlineMs = std::chrono::milliseconds(tv::server::kHeadDeadline).count();
    EXPECT_GE(clock.elapsed(), deadlineMs - 500);
    EXPECT_LT(clock.elapsed(), deadlineMs + 5000);
}

// 40 connections of one address trickling their heads: past its share an address is refused,
// and a client of another address is answered within a second meanwhile.
TEST_F(ServingTest, SlowClientsOfOneAddressStarveNoOther)
{
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<Client>(m_server->clientBase(), "127.0.0.3"));
        ASSERT_TRUE(slow.back()->connected()) << i;
        slow.back()->send("GET /notice_content.jsp HTTP/1.1\r\n");
    }
    for (const auto &client : slow)
        client->send("X-Slow: 1\r\n");
    // The ones past the share are refused as the server takes them on.
    std::vector<bool> refused(slow.size(), false);
    const auto count = [&] { return std::count(refused.begin(), refused.end(), true); };
    EXPECT_TRUE(tv::test::waitUntil(
        [&] {
            for (size_t i = 0; i < slow.size(); ++i)
                refused[i] = refused[i] || slow[i]->refusedWithin(1);
            return count() >= 40 - tv::server::kConnectionsPerAddress;
        },
        10000));
    EXPECT_EQ(count(), 40 - tv::server::kConnectionsPerAddress);

    for (const char *from : {"127.0.0.4", "127.0.0.5"}) {
        SCOPED_TRACE(from);
        const Client other(m_server->clientBase(), from);
        ASSERT_TRUE(other.connected());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(other.send("GET /notice_content.jsp HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(other.answer(1000).startsWith("HTTP/1.1 200"));
        EXPECT_LT(clock.elapsed(), 1000);
    }
}

} // namespace
