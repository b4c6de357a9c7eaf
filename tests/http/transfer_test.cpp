// The asynchronous URL transfer against real servers on loopback.
#include "tests/support/support.h"
#include "http/transfer.h"
#include "tests/http/loopback_server.h"
#include "tests/support/reference_server.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::Transfer;

// This is the upper bound for every wait on a transfer, in milliseconds.
constexpr int kWaitMs = 20000;

// One progress signal's arguments, kept in the order they arrived.
struct Report
{
    Transfer::Status status;
    QString text;
    qint64 read;
    qint64 total;
};

// Everything one transfer object reports.
struct Recorder
{
    // The lambdas capture this without a context object, so a Recorder must not be destroyed while
    // its transfer can still emit.
    explicit Recorder(Transfer &transfer)
    {
        QObject::connect(&transfer, &Transfer::progress,
                         [this](const QString &tag, Transfer::Status status, const QString &text,
                                qint64 read, qint64 total) {
                             // Tags from all three signals are collected, so a test can check that
                             // every signal carried the tag it started with.
                             tags.append(tag);
                             reports.append({status, text, read, total});
                         });
        QObject::connect(&transfer, &Transfer::received,
                         [this](const QString &tag, const QByteArray &block) {
                             tags.append(tag);
                             data += block;
                         });
        QObject::connect(&transfer, &Transfer::completed, [this](const QString &tag, qint64 read) {
            tags.append(tag);
            ++completions;
            completedRead = read;
        });
    }

    bool ended() const
    {
        // A failed transfer never emits completed; its last report with status Error is its end.
        return completions > 0 || (!reports.isEmpty() && reports.last().status == Transfer::Error);
    }
    bool waitForEnd() const
    {
        // qWaitFor runs the event loop, and that loop is where the transfer's reports are
        // delivered.
        return QTest::qWaitFor([this] { return ended(); }, kWaitMs);
    }
    // The statuses in order, with runs of DownloadingData folded into one.
    QList<Transfer::Status> statuses() const
    {
        QList<Transfer::Status> result;
        for (const Report &r : reports) {
            // For example, Connecting, DownloadingData, DownloadingData, EndDownloadData folds to
            // Connecting, DownloadingData, EndDownloadData; a status is skipped only when both it
            // and the previous kept status are DownloadingData.
            if (result.isEmpty() || r.status != Transfer::DownloadingData
                || result.last() != Transfer::DownloadingData)
                result.append(r.status);
        }
        return result;
    }
    int count(Transfer::Status status) const
    {
        return int(std::count_if(reports.begin(), reports.end(),
                                 [status](const Report &r) { return r.status == status; }));
    }

    QStringList tags;
    QList<Report> reports;
    int completions = 0;
    // This stays -1 until completed fires.
    qint64 completedRead = -1;
    QByteArray data;
};

class TransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The payload is 716817 bytes: more than ten 65536-byte blocks, and not a multiple of
        // 1024.
        m_payload = randomBytes(700 * 1024 + 17, 42);
        ASSERT_TRUE(m_data.write("download/res/a01.tovi", m_payload));
        ASSERT_TRUE(m_data.write("download/res/b02.tovi", "the target"));
        ASSERT_TRUE(m_data.write("download/res/swf/a.swf", "movie"));
        m_server = std::make_unique<tv::test::ReferenceServer>(m_data.path());
        ASSERT_TRUE(m_server->isRunning()) << qPrintable(m_server->error());
    }

    QString url(const QString &path) const { return m_server->downloadBase() + path; }
    int requestsFor(const QString &path) const { return m_server->requestsFor(path); }

    QByteArray m_payload;
    tv::test::DataFolder m_data{false};
    std::unique_ptr<tv::test::ReferenceServer> m_server;
};

TEST_F(TransferTest, GoodTransferReportsInOrderAndDeliversAllData)
{
    Transfer transfer;
    Recorder recorder(transfer);
    ASSERT_FALSE(transfer.start(url("download/res/a01.tovi"), "tag-a"));
    EXPECT_TRUE(recorder.reports.isEmpty()); // reports come from the event loop, not start()
    ASSERT_TRUE(recorder.waitForEnd());

    const QList<Transfer::Status> expected{Transfer::Connecting, Transfer::MimeTypeAvailable,
                                           Transfer::BeginDownloadData, Transfer::DownloadingData,
                                           Transfer::EndDownloadData};
    EXPECT_EQ(recorder.statuses(), expected);
    // The first report, Connecting, carries the host, and the second carries the MIME type.
    EXPECT_EQ(recorder.reports[0].text, "127.0.0.1");
    EXPECT_EQ(recorder.reports[1].text, "application/octet-stream");
    const qint64 size = m_payload.size();
    // The reference server announces the length, so BeginDownloadData already knows the total.
    EXPECT_EQ(recorder.reports[2].total, size);
    qint64 last = 0;
    // The read count never decreases across reports.
    for (const Report &r : recorder.reports) {
        EXPECT_GE(r.read, last);
        last = r.read;
    }
    EXPECT_EQ(recorder.reports.last().read, size);
    EXPECT_EQ(recorder.reports.last().total, size);
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_EQ(recorder.completedRead, size);
    EXPECT_TRUE(recorder.data == m_payload);
    for (const QString &tag : recorder.tags)
        EXPECT_EQ(tag, "tag-a");
    // Once the transfer has completed, its tag no longer counts as running.
    EXPECT_FALSE(transfer.isRunning("tag-a"));
}

TEST_F(TransferTest, EveryTransferAsksTheServer)
{
    Transfer transfer;
    // The same Transfer object is reused and the file is rewritten between runs, so the second run
    // seeing the new content shows that nothing was cached.
    for (const QByteArray &content : {QByteArray("first version"), QByteArray("second")}) {
        ASSERT_TRUE(m_data.write("download/res/a01.tovi", content));
        Recorder recorder(transfer);
        ASSERT_FALSE(transfer.start(url("download/res/a01.tovi"), "t"));
        ASSERT_TRUE(recorder.waitForEnd());
        EXPECT_EQ(recorder.data, content);
        // The Recorder of this round is destroyed at the end of the iteration while the transfer
        // lives on, so its connections must go first.
        QObject::disconnect(&transfer, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(requestsFor("/download/res/a01.tovi"), 2);
}

TEST_F(TransferTest, AnnouncedLengthMissingGivesTotalZero)
{
    tv::test::LoopbackServer local;
    local.server().Get("/stream", [this](const httplib::Request &, httplib::Response &res) {
        // A chunked answer sends no Content-Length, which is the case under test.
        res.set_chunked_content_provider("application/octet-stream",
                                         [this](size_t offset, httplib::DataSink &sink) {
                                             const qsizetype n = std::min<qsizetype>(
                                                 65536, m_payload.size() - qsizetype(offset));
                                             if (n > 0)
                                                 sink.write(m_payload.constData() + offset, n);
                                             if (qsizetype(offset) + n >= m_payload.size())
                                                 sink.done();
                                             return true;
                                         });
    });
    ASSERT_TRUE(local.start());
    Transfer transfer;
    Recorder recorder(transfer);
    ASSERT_FALSE(transfer.start(local.base() + "stream", "t"));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_EQ(recorder.completions, 1);
    EXPECT_TRUE(recorder.data == m_payload);
    // With no announced length, every report, including the last, gives a total of 0.
    for (const Report &r : recorder.reports)
        EXPECT_EQ(r.total, 0);
}

TEST_F(TransferTest, RedirectIsFollowedOnlyWhenAsked)
{
    const QString target = url("download/res/b02.tovi");
    // The reference server answers old.tovi with a redirect to target.
    ASSERT_TRUE(m_server->setFault("download/res/old.tovi", "redirect:" + target));
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "followed" : "not followed");
        // The log is cleared so that requestsFor counts only this round's requests.
        m_server->clearLog();
        Transfer transfer;
        Recorder recorder(transfer);
        // This slot is connected after the Recorder's, so the Redirecting report is already
        // recorded when followRedirect is called.
        QObject::connect(&transfer, &Transfer::progress,
                         [&](const QString &tag, Transfer::Status status) {
                             if (status == Transfer::Redirecting && follow)
                                 transfer.followRedirect(tag);
                         });
        ASSERT_FALSE(transfer.start(url("download/res/old.tovi"), "t"));
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_GE(recorder.reports.size(), 2);
        EXPECT_EQ(recorder.reports[1].status, Transfer::Redirecting);
        EXPECT_EQ(recorder.reports[1].text, target);
        EXPECT_EQ(requestsFor("/download/res/b02.tovi"), follow ? 1 : 0);
        if (follow) {
            EXPECT_EQ(recorder.completions, 1);
            EXPECT_EQ(recorder.data, "the target");
            EXPECT_EQ(recorder.count(Transfer::Error), 0);
        } else {
            EXPECT_EQ(recorder.completions, 0);
            // A redirect that is not followed ends in an error, and the target is never requested.
            EXPECT_EQ(recorder.statuses().last(), Transfer::Error);
        }
    }
}

TEST_F(TransferTest, FailuresEndWithOneErrorReportAndNoData)
{
    const struct
    {
        const char *fault; // on download/res/a01.tovi, or none
        QString url;
    } cases[] = {
        {"status:404", url("download/res/a01.tovi")},
        {"status:500", url("download/res/a01.tovi")},
        {"drop", url("download/res/a01.tovi")},
        {"truncate:1000", url("download/res/a01.tovi")},
        {nullptr, url("download/res/missing.tovi")},
        {nullptr, QStringLiteral("http://127.0.0.1:%1/a01.tovi").arg(closedPort())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : qPrintable(c.url));
        // The server is shared by all cases, so the previous case's fault must be cleared.
        ASSERT_TRUE(m_server->clearFaults());
        if (c.fault) {
            ASSERT_TRUE(m_server->setFault("download/res/a01.tovi", c.fault));
        }
        Transfer transfer;
        Recorder recorder(transfer);
        ASSERT_FALSE(transfer.start(c.url, "t"));
        ASSERT_TRUE(recorder.waitForEnd());
        // The event loop keeps running during this wait, so any late report or completion would
        // still be recorded.
        QTest::qWait(50); // nothing may follow the error
        EXPECT_EQ(recorder.completions, 0);
        // The transfer must report exactly one Error, whatever the kind of failure.
        EXPECT_EQ(recorder.count(Transfer::Error), 1);
        EXPECT_EQ(recorder.reports.last().status, Transfer::Error);
        EXPECT_FALSE(transfer.isRunning("t"));
    }
}

TEST_F(TransferTest, CancelledTransferReportsNothingMore)
{
    // The fault holds back the server's answers, so the transfer is still running when it is
    // cancelled.
    ASSERT_TRUE(m_server->setFault("download/res/", "delay:300"));
    Transfer transfer;
    Recorder recorder(transfer);
    ASSERT_FALSE(transfer.start(url("download/res/a01.tovi"), "t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.reports.isEmpty(); }, kWaitMs));
    // cancel returns true only for a tag that is still running.
    EXPECT_TRUE(transfer.cancel("t"));
    const qsizetype seen = recorder.reports.size();
    // This is well past the held-back answer, so any report that followed the cancel would show up
    // here.
    QTest::qWait(800);
    EXPECT_EQ(recorder.reports.size(), seen);
    EXPECT_EQ(recorder.completions, 0);
    // After a cancel the tag is free, so a second cancel finds nothing, just as for a tag that was
    // never started.
    EXPECT_FALSE(transfer.cancel("t"));
    EXPECT_FALSE(transfer.cancel("never started"));
}

TEST_F(TransferTest, CancelFromInsideAReportStopsAtOnce)
{
    Transfer transfer;
    Recorder recorder(transfer);
    QObject::connect(&transfer, &Transfer::progress,
                     [&](const QString &tag, Transfer::Status status) {
                         if (status == Transfer::BeginDownloadData)
                             transfer.cancel(tag);
                     });
    ASSERT_FALSE(transfer.start(url("download/res/a01.tovi"), "t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transfer.isRunning("t"); }, kWaitMs));
    QTest::qWait(300);
    // The cancel happened inside the BeginDownloadData report, and no later report may follow it.
    EXPECT_EQ(recorder.reports.last().status, Transfer::BeginDownloadData);
    EXPECT_EQ(recorder.completions, 0);
}

TEST_F(TransferTest, BackslashesInThePathSeparateSegments)
{
    Transfer transfer;
    Recorder recorder(transfer);
    // The path reaches the server as download/res/swf/a.swf.
    ASSERT_FALSE(transfer.start(url("download/res/\\swf\\a.swf"), "t"));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.data, "movie");
}

TEST(TransferStart, AddressesThatCannotStartAreRefusedWithWindowsNumbers)
{
    Transfer transfer;
    const struct
    {
        QString url;
        qint32 number;
    } cases[] = {
        {"", -2146697214},
        {"a01.tovi", -2146697214},
        {"http://", -2146697214},
        {"ftp://127.0.0.1/a01.tovi", -2146697203},
        {"file:///etc/passwd", -2146697203},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.url));
        const auto error = transfer.start(c.url, "t");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number, c.number);
        EXPECT_FALSE(error->description.isEmpty());
        // A refused start leaves no running transfer under its tag.
        EXPECT_FALSE(transfer.isRunning("t"));
    }
}

TEST(TransferStart, ATagNamesOneRunningTransfer)
{
    tv::test::LoopbackServer local;
    local.server().Get("/slow", [](const httplib::Request &, httplib::Response &res) {
        // The sleep keeps the first transfer running while the second start is tried.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("x", "text/plain");
    });
    ASSERT_TRUE(local.start());
    Transfer transfer;
    ASSERT_FALSE(transfer.start(local.base() + "slow", "t"));
    const auto second = transfer.start(local.base() + "slow", "t");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->number, 5);
    // Only the tag collides: the same address under another tag starts.
    EXPECT_FALSE(transfer.start(local.base() + "slow", "other"));
}

} // namespace
