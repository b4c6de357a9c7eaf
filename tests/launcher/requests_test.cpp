// The launcher's request routines: SendTo against the reference client server, getFileSize
// against the reference download server and against a raw server that spells its headers
// its own way.
#include "launcher/requests.h"

#include "platform/number.h"
#include "tests/http/raw_server.h"
#include "tests/support/support.h"
#include "tests/support/reference_server.h"

#include <QElapsedTimer>

#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using tv::launcher::getFileSize;
using tv::launcher::SendTo;

// Collects the logged requests whose path equals the given one exactly, in the order the server
// logged them.
QList<tv::test::LoggedRequest> requestsTo(const tv::test::ReferenceServer &server,
                                          const QString &path)
{
    QList<tv::test::LoggedRequest> found;
    for (const auto &r : server.requests()) {
        if (r.path == path)
            found << r;
    }
    return found;
}

// The request log as text, for failure messages.
std::string describe(const QList<tv::test::LoggedRequest> &requests)
{
    // Each request becomes one indented line: server, method, path, query after "?", and body in
    // brackets.
    QString text;
    for (const auto &r : requests)
        text += "\n  " + r.server + ' ' + r.method + ' ' + r.path + " ?" + r.query + " ["
            + r.body + ']';
    return text.toStdString();
}

// Each test gets its own data folder holding a cover list and a 4321-byte player, and a fresh
// reference server serving it.
class LauncherRequests : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.write("client/cover_list.txt", "b01;b02;"));
        // An odd length of 4321 bytes, so a size read from the wrong place is unlikely to match.
        ASSERT_TRUE(m_data.write("download/common/toviread.dll", QByteArray(4321, 'p')));
        m_server = std::make_unique<tv::test::ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    tv::test::DataFolder m_data{false};
    std::unique_ptr<tv::test::ReferenceServer> m_server;
};

// The first case is answered at once; "status:500*2" fails two sends and the third succeeds,
// giving 3. An unlimited "status:500" fails all four, and SendTo then returns "0".
TEST_F(LauncherRequests, SendToPostsTheFormAtMostFourTimes)
{
    const QString path = "/update_content/getSmallPicContent.jsp";
    struct Case
    {
        const char *fault; // "" for none
        QString answer;
        int sends;
    } cases[] = {
        {"", "b01;b02;", 1},
        {"status:500*2", "b01;b02;", 3},
        {"status:500*3", "b01;b02;", 4},
        {"status:500", "0", 4},
    };
    for (const Case &c : cases) {
        // Faults and the log are reset per case, so counts from one case never carry into the
        // next.
        ASSERT_TRUE(m_server->clearFaults());
        if (*c.fault) {
            // setFault takes the path without its leading slash, while the log records it with the
            // slash.
            ASSERT_TRUE(m_server->setFault(path.mid(1), c.fault));
        }
        m_server->clearLog();
        EXPECT_EQ(SendTo(m_server->clientBase() + path.mid(1), "0"), c.answer) << c.fault;
        const auto sent = requestsTo(*m_server, path);
        // On a wrong count, the whole log is printed, not only the matching requests.
        ASSERT_EQ(sent.size(), c.sends) << c.fault << describe(m_server->requests());
        for (const auto &r : sent) {
            EXPECT_EQ(r.method, "POST");
            EXPECT_EQ(r.body, "0");
        }
    }
}

TEST_F(LauncherRequests, GetFileSizeReadsTheAnnouncedSize)
{
    const QString url = m_server->downloadBase() + "download/common/toviread.dll";
    // leadingDigits is compared because the returned text may carry a leading space, as in " 1234"
    // below.
    EXPECT_EQ(tv::number::leadingDigits(getFileSize(url)), 4321);
    const auto sent = requestsTo(*m_server, "/download/common/toviread.dll");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().method, "GET");

    EXPECT_EQ(getFileSize("  "), "0");
    // Port 1 on loopback is assumed to have no listener, so the connection fails and "0" is
    // returned.
    EXPECT_EQ(getFileSize("http://127.0.0.1:1/toviread.dll"), "0");
}

// Whether any answer came, which decides whether the launcher calls the server unreachable.
TEST_F(LauncherRequests, AskFileSizeTellsAnAnswerOfAnyStatusFromNone)
{
    const QString path = "download/common/toviread.dll";
    const QString served = m_server->downloadBase() + path;
    // closedPort supplies a port with nothing listening, so the connection is refused rather than
    // dropped.
    const QString refused = QString("http://127.0.0.1:%1/").arg(tv::test::closedPort()) + path;
    struct Case
    {
        const char *what;
        QString url;
        const char *fault; // "" for none
        qint64 size; // -1: not checked (an error page's own length)
        tv::HttpFailure failure;
    } cases[] = {
        {"served", served, "", 4321, tv::HttpFailure::None},
        {"not found", served, "status:404", -1, tv::HttpFailure::None},
        {"closed before an answer", served, "drop", 0, tv::HttpFailure::Network},
        {"nothing listening", refused, "", 0, tv::HttpFailure::Network},
        {"blank address", "  ", "", 0, tv::HttpFailure::None},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(m_server->clearFaults());
        if (*c.fault) {
            ASSERT_TRUE(m_server->setFault(path, c.fault));
        }
        const tv::launcher::FileSizeAnswer answer = tv::launcher::askFileSize(c.url);
        // A 404 answer's size is that of the error page, so only its failure kind is checked.
        if (c.size >= 0) {
            EXPECT_EQ(tv::number::leadingDigits(answer.size), c.size) << c.what;
        }
        EXPECT_EQ(answer.failure, c.failure) << c.what;
    }
}

// A server on loopback that answers every connection with the same status line and headers
// and then keeps the connection open without sending the body, until it is destroyed.
class HeaderServer
{
public:
    explicit HeaderServer(QByteArray head) : m_head(std::move(head))
    {
        // Socket results are not checked; a failed bind or listen shows up as a failing request in
        // the test.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays zero, so bind lets the kernel choose a free port, which getsockname then
        // reads back into m_port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 4);
        // The thread starts only after listen, so serve never calls accept on a socket that is not
        // yet listening.
        m_thread = std::thread([this] { serve(); });
    }
    ~HeaderServer()
    {
        // shutdown wakes the blocked accept, which fails, so serve returns; join comes before
        // close so the thread never touches a closed descriptor.
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    QString url() const { return QString("http://127.0.0.1:%1/toviread.dll").arg(m_port); }

private:
    void serve()
    {
        while (!m_stop) {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            // The request is read once, up to 4096 bytes, and never parsed.
            char buffer[4096];
            (void)::recv(peer, buffer, sizeof buffer, 0);
            (void)::send(peer, m_head.constData(), size_t(m_head.size()), MSG_NOSIGNAL);
            // Holds each connection for up to 200 × 50 ms = 10 s, checking m_stop every 50 ms so
            // destruction waits at most one step.
            for (int i = 0; i < 200 && !m_stop; ++i)
                ::usleep(50000); // the body never comes
            ::close(peer);
        }
    }

    QByteArray m_head;
    int m_listener = -1;
    int m_port = 0;
    // Atomic because the test thread writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(GetFileSize, FindsTheHeaderInAnyCaseFromTheHeadersAlone)
{
    struct Case
    {
        const char *header;
        // Always " value" with one space, even for "CONTENT-LENGTH:77" sent without one.
        QString text;   // what getFileSize returns
        qint64 number;  // its lenient number
    } cases[] = {
        {"Content-Length: 1234", " 1234", 1234},
        {"content-length: 1234", " 1234", 1234},
        {"CONTENT-LENGTH:77", " 77", 77}, // the request object writes "Name: value"
        {"X-Other: 5", "0", 0},
    };
    for (const Case &c : cases) {
        // Each case gets its own server, and its destructor at the end of the iteration ends the
        // held connection.
        HeaderServer server(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n")
                            + c.header + "\r\nConnection: close\r\n\r\n");
        // The body never arrives: only a routine that stops at the headers returns in time.
        QElapsedTimer clock;
        clock.start();
        const QString text = getFileSize(server.url());
        // The 5 s limit is below the 10 s the server holds the connection, so waiting for the body
        // fails this check.
        EXPECT_LT(clock.elapsed(), 5000) << c.header;
        EXPECT_EQ(text, c.text) << c.header;
        EXPECT_EQ(tv::number::leadingDigits(text), c.number) << c.header;
    }
}

TEST(GetFileSize, ASilentServerHoldsItOnlyForTheReceiveTimeOut)
{
    // Connected, request read, never a byte of answer.
    tv::test::RawServer server({}, true);
    ASSERT_TRUE(server.start());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(getFileSize(server.base() + "toviread.dll"), "0");
    EXPECT_LT(clock.elapsed(), 20000);
    // Exactly one connection, so getFileSize does not try again after its receive time-out.
    EXPECT_EQ(server.connections(), 1);
}

} // namespace
