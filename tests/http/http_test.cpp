// The synchronous request object against real servers on loopback.
#include "tests/support/support.h"
#include "http/http.h"
#include "tests/http/loopback_server.h"
#include "tests/support/reference_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::HttpRequest;
using tv::HttpTimeouts;

// 64 MiB, large enough that reading the body would show in the counts below.
constexpr qint64 kBigFile = qint64(64) << 20;

class HttpTest : public ::testing::Test
{
protected:
    // The file is written before the reference server starts over the data folder, so the first
    // request finds it.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.write("download/common/small.txt", "hello"));
        m_server = std::make_unique<tv::test::ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    // Plain concatenation of the server's download base and path; no "/" is added or removed.
    QString url(const QString &path) const { return m_server->downloadBase() + path; }

    tv::test::DataFolder m_data{false};
    std::unique_ptr<tv::test::ReferenceServer> m_server;
};

TEST_F(HttpTest, GetGivesStatusBodyAndEveryHeaderAsLines)
{
    HttpRequest request;
    request.open("GET", url("download/common/small.txt"));
    ASSERT_TRUE(request.send());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.responseText(), "hello");
    // The lookup ignores case: the header arrives as Content-Length.
    EXPECT_EQ(request.responseHeader("content-length"), "5");

    // All headers as one text, each as "Name: value" ended by CRLF, so the text ends with CRLF
    // too.
    const QString headers = request.allResponseHeaders();
    EXPECT_TRUE(headers.contains("Content-Length: 5\r\n")) << qPrintable(headers);
    EXPECT_TRUE(headers.endsWith("\r\n"));
    for (const QString &line : headers.split("\r\n", Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(": ")) << qPrintable(line);
}

TEST_F(HttpTest, PostSendsItsHeaderAndBodyAsGiven)
{
    HttpRequest request;
    request.open("POST", url("download/echo.jsp"));
    // Header name in capitals and a body with a raw space: the server log must show the body byte
    // for byte.
    request.setRequestHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
    ASSERT_TRUE(request.send("userid=7&pass=a b"));

    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/download/echo.jsp");
    EXPECT_EQ(requests[0].body, "userid=7&pass=a b");
}

TEST_F(HttpTest, ServerStatusesAreCompletedAnswers)
{
    for (const int status : {404, 500, 503}) {
        SCOPED_TRACE(status);
        // A fault on the folder prefix covers small.txt beneath it, and each loop turn replaces
        // the last.
        ASSERT_TRUE(m_server->setFault("download/common/", QStringLiteral("status:%1").arg(status)));
        HttpRequest request;
        request.open("GET", url("download/common/small.txt"));
        // An HTTP error status is still a whole answer: send is true and the status is kept.
        EXPECT_TRUE(request.send());
        EXPECT_TRUE(request.completed());
        EXPECT_EQ(request.status(), status);
    }
}

TEST_F(HttpTest, TransportFailuresAreNotCompleted)
{
    // The fault on the prefix covers dropped.txt; truncate:5000 cuts the 100000-byte file short of
    // its announced length.
    ASSERT_TRUE(m_server->setFault("download/dropped", "drop"));
    ASSERT_TRUE(m_data.write("download/common/cut.txt", QByteArray(100000, 'x')));
    ASSERT_TRUE(m_server->setFault("download/common/cut.txt", "truncate:5000"));
    const struct
    {
        const char *name;
        QString url;
    } cases[] = {
        {"dropped connection", url("download/dropped.txt")},
        {"body cut short", url("download/common/cut.txt")},
        {"nothing listening", QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort())},
        {"not an address", QStringLiteral("a01.tovi")},
        {"host that does not resolve", QStringLiteral("http://no-such-host.invalid/x")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.open("POST", c.url);
        request.setRequestHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
        // Limits bound the cases that would otherwise hang, such as the dropped connection.
        request.setTimeouts({5000, 5000, 5000, 10000});
        EXPECT_FALSE(request.send("x"));
        // A transport failure leaves the request uncompleted, with status 0 and a non-empty
        // reason.
        EXPECT_FALSE(request.completed());
        EXPECT_EQ(request.status(), 0);
        EXPECT_FALSE(request.errorText().isEmpty());
    }
}

TEST_F(HttpTest, RequestLineCarriesThePathAndQueryAsWritten)
{
    // Addresses are joined by plain concatenation: a doubled "/" after the host and one
    // inside the path both reach the server as written.
    const QString cases[] = {"/download/common/small.txt", "download//common/small.txt",
                             "/download/common/small.txt?a=1&b=x%20y"};
    for (const QString &path : cases) {
        m_server->clearLog();
        HttpRequest request;
        request.open("GET", url(path));
        ASSERT_TRUE(request.send()) << qPrintable(path);
        EXPECT_EQ(request.responseText(), "hello") << qPrintable(path);
        const auto log = m_server->requests();
        ASSERT_EQ(log.size(), 1);
        const qsizetype query = path.indexOf(u'?');
        // The log holds the path before "?": "/download/common/small.txt" reaches the server as
        // "//download/common/small.txt", since the base already ends with "/".
        EXPECT_EQ(log[0].path, "/" + path.left(query < 0 ? path.size() : query));
        EXPECT_EQ(log[0].query, query < 0 ? QString() : path.mid(query + 1));
    }
}

// Time-outs hold whether they are set before open, as the player's posting sets them, or
// after it.
TEST_F(HttpTest, ReceiveTimeOutEndsAWaitingRequest)
{
    // A 3 s delay against a 300 ms limit; the 2500 ms bound tells the two apart.
    ASSERT_TRUE(m_server->setFault("download/slow", "delay:3000"));
    for (const bool beforeOpen : {true, false}) {
        SCOPED_TRACE(beforeOpen ? "set before open" : "set after open");
        HttpRequest request;
        if (beforeOpen)
            request.setTimeouts({5000, 5000, 5000, 300});
        request.open("GET", url("download/slow.txt"));
        if (!beforeOpen)
            request.setTimeouts({5000, 5000, 5000, 300});
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(request.send());
        EXPECT_LT(clock.elapsed(), 2500); // ended by the time-out, not by the answer
        EXPECT_TRUE(request.errorText().contains("receive")) << qPrintable(request.errorText());
    }
}

TEST_F(HttpTest, WithoutTimeOutsASlowAnswerArrives)
{
    // No setTimeouts call: a 700 ms delay must not end the request.
    ASSERT_TRUE(m_server->setFault("download/common/", "delay:700"));
    HttpRequest request;
    request.open("GET", url("download/common/small.txt"));
    EXPECT_TRUE(request.send());
    EXPECT_EQ(request.responseText(), "hello");
}

// A 5 ms timer and a queued call are both pending while send blocks at least 400 ms; zero counts
// show send did not run the caller's event loop.
TEST_F(HttpTest, NoEventOfTheCallerRunsDuringACall)
{
    ASSERT_TRUE(m_server->setFault("download/common/", "delay:400"));
    int ticks = 0;
    int posted = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QMetaObject::invokeMethod(&timer, [&] { ++posted; }, Qt::QueuedConnection);

    HttpRequest request;
    request.open("GET", url("download/common/small.txt"));
    EXPECT_TRUE(request.send());
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(posted, 0);

    // The timer was live all along: its tick and the posted call run once events do.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0 && posted == 1; }, 5000));
}

TEST_F(HttpTest, HeadersOnlyStopsBeforeTheBody)
{
    const QString path = m_data.path() + "/download/common/big.bin";
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // resize gives a 64 MiB file without writing it byte by byte.
        ASSERT_TRUE(big.resize(kBigFile));
    }
    HttpRequest request;
    request.open("GET", url("download/common/big.bin"));
    request.setHeadersOnly(true);
    ASSERT_TRUE(request.send());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.responseHeader("Content-Length"), QByteArray::number(kBigFile));
    // Under 8 MiB read, while the announced length is the full 64 MiB: the body was not fetched.
    EXPECT_LT(request.bytesReceived(), kBigFile / 8);
    EXPECT_LT(request.responseBody().size(), kBigFile / 8);
}

TEST_F(HttpTest, RedirectsAreFollowed)
{
    // The redirect points at small.txt, whose body and status must come back as if asked for
    // directly.
    ASSERT_TRUE(m_server->setFault("download/moved.txt",
                                   "redirect:" + url("download/common/small.txt")));
    HttpRequest request;
    request.open("GET", url("download/moved.txt"));
    ASSERT_TRUE(request.send());
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.responseText(), "hello");
}

TEST(HttpText, BodyIsDecodedByTheNamedCharset)
{
    const QString chinese = QString::fromUtf8("中文书");
    const struct
    {
        // Bodies with no charset and with utf-8 are UTF-8; the GBK and gb2312 cases, one with a
        // quoted name and no space, must decode to the same text.
        const char *contentType;
        QByteArray body;
    } cases[] = {
        {"text/plain", chinese.toUtf8()},
        {"text/plain; charset=utf-8", chinese.toUtf8()},
        {"text/html; charset=GBK", QByteArray("\xD6\xD0\xCE\xC4\xCA\xE9")},
        {"text/html;charset=\"gb2312\"", QByteArray("\xD6\xD0\xCE\xC4\xCA\xE9")},
    };
    tv::test::LoopbackServer server;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // i is captured by value so each handler serves its own case; the handlers are registered
        // before start.
        server.server().Get("/" + std::to_string(i), [&, i](const httplib::Request &,
                                                            httplib::Response &res) {
            res.set_content(cases[i].body.toStdString(), cases[i].contentType);
        });
    }
    ASSERT_TRUE(server.start());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].contentType);
        HttpRequest request;
        request.open("GET", server.base() + QString::number(i));
        ASSERT_TRUE(request.send());
        EXPECT_EQ(request.responseText(), chinese);
    }
}

} // namespace
