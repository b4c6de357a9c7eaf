// The request object and the transfer against answers no well-behaved server gives: malformed
// lengths and chunks, endless lines and bodies, interim answers, silence and trickles.
#include "http/http.h"
#include "http/transfer.h"
#include "tests/http/raw_server.h"

#include <QElapsedTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

using tv::HttpRequest;
using tv::Transfer;
using tv::test::RawServer;

// Five seconds for each limit, far beyond what the cases need, so each case ends by the reader's
// own check and its reason text.
constexpr tv::HttpTimeouts kTimeouts{5000, 5000, 5000, 5000};

// Chunked framing: the body ends only with a zero-size chunk and the empty line after any
// trailers.
const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Neither a length nor chunking: the body runs until the connection closes.
const QByteArray kOpenHead = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";

TEST(HostileAnswers, AreFailuresWithTheirReason)
{
    // 64 KiB of filler; 10000 in the chunk size line is hex for 65536, the block's size, so each
    // chunk is well framed.
    const QByteArray block(64 * 1024, 'x');
    const QByteArray chunk = "10000\r\n" + block + "\r\n";
    // hold keeps the connection open after the script, so those cases cannot end at the close and
    // must fail on a limit. Repeated steps give endless input: 256 blocks are 16 MiB, twice the 8
    // MiB bound checked below; 64 sends of 8 KiB of empty lines or trailers give 512 KiB.
    const struct
    {
        const char *what;
        QList<RawServer::Step> script;
        bool hold; // the connection stays open after the script
        const char *reason; // part of the error text
    } cases[] = {
        {"negative length", {{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"}}, false,
         "Content-Length"},
        {"overflowing length",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nhello"}}, false,
         "Content-Length"},
        {"length not a number", {{"HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello"}}, false,
         "Content-Length"},
        {"conflicting lengths",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"}}, false,
         "Content-Length"},
        {"chunk data without its line end", {{kChunkedHead + "5\r\nhelloXY0\r\n\r\n"}}, false,
         "line end after"},
        {"absurd chunk size", {{kChunkedHead + "7fffffffffffffff\r\n" + block}}, true,
         "chunk size out of range"},
        {"endless chunk size line", {{kChunkedHead + QByteArray(4096, 'f')}}, true,
         "chunk size line"},
        {"endless header line", {{"HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(16384, 'a')}}, true,
         "header line"},
        {"body announced beyond the cap",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n" + block}}, true, "too large"},
        {"endless empty lines before the answer",
         {{"\r\n"}, {QByteArray("\r\n").repeated(4096), 64}}, true, "head too large"},
        {"endless trailers",
         {{kChunkedHead + "5\r\nhello\r\n0\r\n"}, {QByteArray("X-T: a\r\n").repeated(1024), 64}},
         true, "trailers too large"},
        {"endless body", {{kOpenHead}, {block, 256}}, false, "too large"},
        {"endless chunked body", {{kChunkedHead}, {chunk, 256}}, false, "too large"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.script, c.hold);
        ASSERT_TRUE(server.start());
        HttpRequest request;
        request.open("GET", server.base() + "list.txt");
        request.setTimeouts(kTimeouts);
        // Every case is a failure: send is false, no status is kept, and the error text names the
        // cause.
        EXPECT_FALSE(request.send());
        EXPECT_EQ(request.status(), 0);
        EXPECT_TRUE(request.errorText().contains(c.reason)) << qPrintable(request.errorText());
        // 8 << 20 is 8 MiB: whatever body was kept stays within it.
        EXPECT_LE(request.responseBody().size(), 8 << 20);
    }
}

TEST(HostileAnswers, InterimAnswersAreSkippedForTheFinalOne)
{
    // A 100 and a 103 interim answer come before the final one in a single write; only the 200
    // counts.
    RawServer server({{"HTTP/1.1 100 Continue\r\n\r\n"
                       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
                       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    ASSERT_TRUE(server.start());
    HttpRequest request;
    request.open("GET", server.base() + "list.txt");
    request.setTimeouts(kTimeouts);
    ASSERT_TRUE(request.send()) << qPrintable(request.errorText());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.responseBody(), "ok");
    // Link appears only in the 103, so an empty value shows the interim answer's headers were
    // dropped.
    EXPECT_TRUE(request.responseHeader("Link").isEmpty());
}

TEST(HostileAnswers, ChunkedAnswerWithTrailersIsComplete)
{
    // The chunk extension ";ext=1" and the X-Sum trailer must be passed over; the connection is
    // held open, so the answer ends by its terminating chunk and empty line, not by the close.
    RawServer server({{kChunkedHead + "3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nX-Sum: 1\r\n\r\n"}},
                     true);
    ASSERT_TRUE(server.start());
    HttpRequest request;
    request.open("GET", server.base() + "list.txt");
    request.setTimeouts(kTimeouts);
    ASSERT_TRUE(request.send()) << qPrintable(request.errorText());
    EXPECT_EQ(request.responseBody(), "abcde");
}

TEST(HostileAnswers, ATrickledAnswerEndsWithTheWholeRequestsDeadline)
{
    // Every byte comes well within the receive time-out; the body alone takes 4 s.
    RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n"}, {"a", 40, 100}});
    ASSERT_TRUE(server.start());
    HttpRequest request;
    request.open("GET", server.base() + "list.txt");
    // Each limit is at most 400 ms, while the pieces come 100 ms apart, 40 times, so only a limit
    // on the whole request can end it.
    request.setTimeouts({200, 200, 200, 400});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(request.send());
    EXPECT_TRUE(request.errorText().contains("request time-out"))
        << qPrintable(request.errorText());
    // 3500 ms is under the body's 4 s, so the answer was cut off by the deadline, not finished.
    EXPECT_LT(clock.elapsed(), 3500);
}

TEST(HostileAnswers, ASilentTransferEndsAfterItsIdleTime)
{
    // Headers and a first part, then silence with the connection open.
    RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}}, true);
    ASSERT_TRUE(server.start());
    Transfer transfer;
    // Connect limit 5 s, idle limit 300 ms, as the connect test below uses the first value for
    // connecting.
    transfer.setTimeouts(5000, 300);
    QList<Transfer::Status> statuses;
    QString errorText;
    QObject::connect(&transfer, &Transfer::progress,
                     [&](const QString &, Transfer::Status status, const QString &text) {
                         statuses.append(status);
                         if (status == Transfer::Error)
                             errorText = text;
                     });
    ASSERT_FALSE(transfer.start(server.base() + "a01.tovi", "t"));
    // The transfer runs on the event loop; qWaitFor turns it until the error arrives or 10 s pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains(Transfer::Error); }, 10000));
    EXPECT_TRUE(errorText.contains("idle")) << qPrintable(errorText);
    // After its error the transfer is no longer running under its key "t".
    EXPECT_FALSE(transfer.isRunning("t"));
}

TEST(HostileAnswers, ATransferEndsWhenABodyOfUnannouncedLengthPassesTheLengthCap)
{
    // Trickles without end, each piece well within the idle time-out. An announced length is
    // its own cap: a longer announced body is delivered whole, and bytes sent beyond it are
    // never read.
    constexpr qint64 kCap = 64 * 1024;
    const QByteArray piece(1024, 'x');
    const QByteArray announced(100 * 1024, 'y');
    const struct
    {
        const char *what;
        QList<RawServer::Step> script;
        bool completes;
    } cases[] = {
        {"chunked", {{kChunkedHead}, {"400\r\n" + piece + "\r\n", -1, 5}}, false},
        {"ended by the connection's close", {{kOpenHead}, {piece, -1, 5}}, false},
        {"announced beyond the cap",
         {{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced.size())
           + "\r\n\r\n" + announced}},
         true},
        {"more sent than announced",
         {{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(announced.size())
           + "\r\n\r\n" + announced},
          {piece, -1, 5}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.script);
        ASSERT_TRUE(server.start());
        Transfer transfer;
        transfer.setLengthCap(kCap);
        QString errorText;
        qint64 delivered = 0;
        bool completed = false;
        QObject::connect(&transfer, &Transfer::progress,
                         [&](const QString &, Transfer::Status status, const QString &text) {
                             if (status == Transfer::Error)
                                 errorText = text;
                         });
        QObject::connect(&transfer, &Transfer::received,
                         [&](const QString &, const QByteArray &block) {
                             delivered += block.size();
                         });
        QObject::connect(&transfer, &Transfer::completed, [&] { completed = true; });
        ASSERT_FALSE(transfer.start(server.base() + "a01.tovi", "t"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed || !errorText.isEmpty(); }, 20000));
        EXPECT_EQ(completed, c.completes);
        if (c.completes) {
            // Exactly the announced 102400 bytes, none of the extra pieces.
            EXPECT_EQ(delivered, announced.size());
        } else {
            EXPECT_TRUE(errorText.contains("longer than 65536 bytes")) << qPrintable(errorText);
            // Delivery stops at the cap: at most 65536 bytes reached the receiver.
            EXPECT_LE(delivered, kCap);
        }
        EXPECT_FALSE(transfer.isRunning("t"));
    }
}

TEST(HostileAnswers, TransferReportsArrivalsAtMostEveryWholePercentOr50Ms)
{
    // 2000 small pieces, each its own arrival.
    const int pieces = 2000;
    // 2000 pieces of 100 bytes, 1 ms apart: 200000 bytes, each piece a separate arrival.
    RawServer server({{"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(pieces * 100)
                       + "\r\n\r\n"},
                      {QByteArray(100, 'd'), pieces, 1}});
    ASSERT_TRUE(server.start());
    Transfer transfer;
    int reports = 0;
    qint64 received = 0;
    bool completed = false;
    QObject::connect(&transfer, &Transfer::progress, [&](const QString &, Transfer::Status s) {
        // Only data reports are counted; other statuses do not bear on the rate.
        reports += s == Transfer::DownloadingData ? 1 : 0;
    });
    QObject::connect(&transfer, &Transfer::received,
                     [&](const QString &, const QByteArray &block) { received += block.size(); });
    QObject::connect(&transfer, &Transfer::completed, [&] { completed = true; });
    QElapsedTimer clock;
    clock.start();
    ASSERT_FALSE(transfer.start(server.base() + "a01.tovi", "t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 30000));
    EXPECT_EQ(received, pieces * 100);
    // One report per whole percent, plus one per 50 ms that passed.
    EXPECT_LE(reports, 101 + clock.elapsed() / 50 + 1);
    EXPECT_GT(reports, 0);
}

// A listener whose queue is full: connections to it are never completed.
class FullListener
{
public:
    // Listens with a backlog of 0 and then connects from sockets it never accepts, so a further
    // connect gets no answer. Errors of these calls are not checked.
    FullListener()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fill the queue: connections that are never accepted.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, so each connect returns at once instead of waiting on the full queue.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
    }
    // Filler sockets are closed before the listener they point at.
    ~FullListener()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        ::close(m_listener);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

TEST(HostileAnswers, AConnectionThatNeverStandsEndsAfterTheConnectTimeOut)
{
    FullListener listener;
    Transfer transfer;
    // Connect limit 300 ms, idle limit 5 s: only the connect limit applies to a connection that
    // never completes.
    transfer.setTimeouts(300, 5000);
    QString errorText;
    bool failed = false;
    QObject::connect(&transfer, &Transfer::progress,
                     [&](const QString &, Transfer::Status status, const QString &text) {
                         if (status == Transfer::Error) {
                             failed = true;
                             errorText = text;
                         }
                     });
    ASSERT_FALSE(transfer.start(listener.base() + "a01.tovi", "t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
    EXPECT_TRUE(errorText.contains("connect time-out")) << qPrintable(errorText);
}

} // namespace
