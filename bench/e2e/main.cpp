// bench_e2e: the reading story timed from outside the programs, on the screen a person sees.
// Cover: from the click on the first book's link to the front cover painted, with the book's
// archives on the server and not in the store (they are removed between openings). Turn: from
// the release of the right arrow, which sets the turn off, to the end of the turn (the spread
// at rest on the next page). Reopen: from the click on the same link to the spread the demo
// user left the book at painted (spread 3, kept in the user's progress file), with every
// archive in the store. Each is the median of 5, measured by grabbing the spread every 8 ms, so
// they include that resolution; the progress file is removed before each cover opening, so the
// cover figure stays the first opening's. Then the peak resident memory of the player and of
// the launcher. The last line compares the cover time with 500 ms.
#include "tests/e2e/product_fixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace tv::test::e2e {
namespace {

constexpr int kRuns = 5;
constexpr double kCoverTargetMs = 500.0;
constexpr double kTurnTargetMs = 250.0;
constexpr double kReopenTargetMs = 300.0;
// The spread the reopened book was left at, of the first book's seven pages.
constexpr int kLeftAtSpread = 3;
constexpr int kStoryBoundMs = 30000;
// How often the spread is grabbed: twice per refresh of a 60 Hz display, finer than a person
// can see, without taking from the programs the processor time a grab in a tight loop would.
constexpr double kGrabPeriodMs = 8.0;

struct Figures
{
    std::vector<double> coverMs;
    std::vector<double> turnMs;
    std::vector<double> reopenMs;
    qint64 playerPeakKiB = -1;
    qint64 launcherPeakKiB = -1;
};

Figures &figures()
{
    static Figures f;
    return f;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One grabbed picture of the spread, scaled down, and when it was grabbed.
struct Frame
{
    double ms;
    QImage spread;
};

class EndToEndTimes : public ProductTest
{
protected:
    // Only the spread is grabbed: a whole screen takes the display server longer, and it
    // serves the programs being timed too.
    static QImage grabSpread() { return grabScreen(kSpread).scaled(kSpread.size() / 4); }

    // Starts the clock, runs act, then grabs the screen until the spread has stayed unchanged
    // for a while; the time of the first grab that already showed that final spread.
    double timeUntilSettled(const std::function<bool()> &act)
    {
        std::vector<Frame> frames;
        QElapsedTimer clock;
        clock.start();
        if (!act())
            return -1;
        double stillSince = -1;
        QImage last;
        for (double next = 0; clock.elapsed() < kStoryBoundMs; next += kGrabPeriodMs) {
            const double ahead = next - double(clock.nsecsElapsed()) / 1e6;
            if (ahead > 0)
                usleep(useconds_t(ahead * 1000));
            const QImage spread = grabSpread();
            const double now = double(clock.nsecsElapsed()) / 1e6;
            frames.push_back({now, spread});
            const bool still = !last.isNull() && differingShare(last, spread, spread.rect()) < 0.002;
            if (!still)
                stillSince = -1;
            else if (stillSince < 0)
                stillSince = frames[frames.size() - 2].ms;
            if (stillSince >= 0 && now - stillSince > 1500)
                break;
            last = spread;
        }
        if (stillSince < 0)
            return -1;
        for (const Frame &frame : frames) {
            if (differingShare(frame.spread, last, last.rect()) < 0.002)
                return frame.ms;
        }
        return -1;
    }

    // Whether every archive of the first book on the server is in the store; the launcher
    // writes each under its name once it is whole.
    bool bookOneInStore()
    {
        const QStringList archives = QDir(data().path() + "/download/res")
                                         .entryList({"b1p*.tovi"}, QDir::Files);
        return std::all_of(archives.begin(), archives.end(), [&](const QString &name) {
            return QFileInfo::exists(storeRoot() + "/res/" + name);
        });
    }

    QString progressFile() const
    {
        return storeRoot() + "/progress/"
            + QCryptographicHash::hash("demo", QCryptographicHash::Sha256).toHex() + ".txt";
    }

    // Keeps the first book's place for the demo user as a reading that stopped at spread
    // kLeftAtSpread leaves it.
    bool leaveBookOneAt(int spread) const
    {
        QDir().mkpath(storeRoot() + "/progress");
        QFile file(progressFile());
        const QByteArray bytes = "toviread reading progress 1\n1 " + QByteArray::number(spread)
            + " 7 0\nend\n";
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Removes the first book's archives and unpacked pages from the store, so the next
    // opening fetches them from the server.
    void forgetBookOne()
    {
        for (const QString &name : QDir(storeRoot() + "/res").entryList({"b1p*"}, QDir::Files))
            QFile::remove(storeRoot() + "/res/" + name);
        for (const QString &name : QDir(storeRoot() + "/temp").entryList({"b1p*"}, QDir::Dirs))
            QDir(storeRoot() + "/temp/" + name).removeRecursively();
    }
};

TEST_F(EndToEndTimes, CoverTurnAndReopen)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    const QPoint link = bookLinkPosition(1);
    QImage coverSpread;

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(waitForCatalogPage());
        // After an opening the launcher fetches the rest of the book in the background; the
        // archives go once all of it has landed, so that none lands again behind the clock.
        if (run > 0) {
            ASSERT_TRUE(waitUntil([&] { return bookOneInStore(); }, kStoryBoundMs))
                << "the rest of the book was not fetched";
        }
        forgetBookOne();
        // The first opening of the book: no place kept from the run before.
        QFile::remove(progressFile());
        ASSERT_TRUE(moveMouse(link));
        const double cover = timeUntilSettled([] { return clickHere(); });
        ASSERT_GT(cover, 0) << "the front cover did not come to rest";
        ASSERT_TRUE(waitForBookWindow(5000));
        figures().coverMs.push_back(cover);
        coverSpread = grabSpread();

        // The book area hands the keyboard to the window; the pointer then rests outside the
        // spread, where it shows no hot spot.
        ASSERT_TRUE(moveMouse(kSpread.center()));
        ASSERT_TRUE(moveMouse(QPoint(60, 400)));
        // The window turns when the key is let go: the clock starts with the key held.
        ASSERT_TRUE(keyDown("Right"));
        const double turn = timeUntilSettled([] { return keyUp("Right"); });
        ASSERT_GT(turn, 0) << "the turn did not come to rest";
        figures().turnMs.push_back(turn);
        screenshot(QStringLiteral("run-%1-page-1").arg(run + 1));
        ASSERT_TRUE(click(kBookClose));
    }

    // Reopening where the book was left, every archive local.
    ASSERT_TRUE(waitUntil([&] { return bookOneInStore(); }, kStoryBoundMs))
        << "the rest of the book was not fetched";
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(waitForCatalogPage());
        ASSERT_TRUE(leaveBookOneAt(kLeftAtSpread));
        ASSERT_TRUE(moveMouse(link));
        const double reopen = timeUntilSettled([] { return clickHere(); });
        ASSERT_GT(reopen, 0) << "the kept spread did not come to rest";
        ASSERT_TRUE(waitForBookWindow(5000));
        ASSERT_GT(differingShare(coverSpread, grabSpread(), coverSpread.rect()), 0.3)
            << "the book opened at its cover, not where it was left";
        figures().reopenMs.push_back(reopen);
        screenshot(QStringLiteral("run-%1-reopened").arg(run + 1));
        ASSERT_TRUE(click(kBookClose));
    }
    figures().playerPeakKiB = peakResidentKiB(playerPid());
    figures().launcherPeakKiB = peakResidentKiB(launcher().processId());
}

} // namespace
} // namespace tv::test::e2e

int main(int argc, char **argv)
{
    using namespace tv::test::e2e;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int failed = RUN_ALL_TESTS();
    const Figures &f = figures();
    auto list = [](const std::vector<double> &values) {
        QString text;
        for (double v : values)
            text += QString::number(v, 'f', 0) + ' ';
        return text.trimmed().toStdString();
    };
    const double cover = median(f.coverMs);
    const double turn = median(f.turnMs);
    std::printf("e2e: cover (click to front cover painted, archives on the server): median %.0f ms "
                "(runs: %s; target <= %.0f)\n",
                cover, list(f.coverMs).c_str(), kCoverTargetMs);
    std::printf("e2e: turn (right arrow to the end of the turn): median %.0f ms (runs: %s; target "
                "<= %.0f)\n",
                turn, list(f.turnMs).c_str(), kTurnTargetMs);
    std::printf("e2e: reopen (click to the kept spread painted, archives local): median %.0f ms "
                "(runs: %s; target <= %.0f)\n",
                median(f.reopenMs), list(f.reopenMs).c_str(), kReopenTargetMs);
    std::printf("e2e: peak resident memory: player %.1f MiB, launcher %.1f MiB\n",
                double(f.playerPeakKiB) / 1024, double(f.launcherPeakKiB) / 1024);
    std::printf("e2e: ratio=%.3f (target <= 1.0)\n", cover / kCoverTargetMs);
    return failed;
}
