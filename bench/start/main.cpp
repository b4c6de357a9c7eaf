// bench_start: the start as a person meets it, timed from outside on the screen.
// Login: from starting the launcher (player and extractor installed, the reference servers on
// loopback) to the login window painted. Reference: from starting bench_start_window, a bare
// QApplication with one QWidget of the login window's size at its place, to that window painted,
// on the same display in the same run. "Painted" is judged the same way for both: the screen
// area where the window appears is grabbed every few milliseconds, and the window counts as
// painted once most of that area differs from the screen before the start. Catalog: from the
// login's Return (the key pressed in the password field) to the catalog page painted. Player
// alone: the installed player started by itself with the launcher's command line, to the login
// window painted (the launcher's share left out). Each is
// the median of 5; each product run is ended (launcher and player killed, their web engine
// processes gone) before the next. The last line compares the login median with 1.5 times the
// reference's.
#include "tests/e2e/product_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace tv::test::e2e {
namespace {

constexpr int kRuns = 5;
constexpr double kTargetRatio = 1.5;
constexpr int kBoundMs = 30000;
// How often the window's area is grabbed while waiting for it: a small area, so a grab costs
// the display server far less than this.
constexpr double kPollMs = 4.0;
// The catalog page's background, in a strip at its top and bottom.
constexpr QRgb kCatalogBackground = 0xfff8e7;

struct Figures
{
    std::vector<double> referenceMs;
    std::vector<double> playerMs;
    std::vector<double> loginMs;
    std::vector<double> catalogMs;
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

// Where the login window (and the reference window) appears: centred on the screen.
QRect windowArea()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect area(QPoint(), kLoginWindow);
    area.moveCenter(screen.center());
    return area;
}

// Polls every kPollMs from the clock's start until painted() holds; the time then, or -1.
double timeUntil(const QElapsedTimer &clock, const std::function<bool()> &painted)
{
    for (double next = kPollMs; clock.elapsed() < kBoundMs; next += kPollMs) {
        if (painted())
            return double(clock.nsecsElapsed()) / 1e6;
        const double ahead = next - double(clock.nsecsElapsed()) / 1e6;
        if (ahead > 0)
            usleep(useconds_t(ahead * 1000));
    }
    return -1;
}

// Whether most of the window's area now differs from blank, the area before the start.
bool windowPainted(const QImage &blank)
{
    return differingShare(blank, grabScreen(windowArea()), blank.rect()) > 0.5;
}

bool catalogPainted()
{
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    const int height = QGuiApplication::primaryScreen()->geometry().height();
    const QImage top = grabScreen(QRect(0, 0, width, 30));
    const QImage bottom = grabScreen(QRect(0, height - 30, width, 30));
    return isMostlyColour(top, top.rect(), kCatalogBackground, 4)
        && isMostlyColour(bottom, bottom.rect(), kCatalogBackground, 4);
}

class StartTimes : public ProductTest
{
protected:
    // The reference window's start, timed like the login window's.
    double timeReference()
    {
        const QImage blank = grabScreen(windowArea());
        QProcess window;
        QElapsedTimer clock;
        clock.start();
        window.start(binDir() + "/bench_start_window", {});
        const double ms = timeUntil(clock, [&] { return windowPainted(blank); });
        window.kill();
        window.waitForFinished(5000);
        return ms;
    }

    // The installed player started by itself, as the launcher starts it, to the login window
    // painted: the launcher's own share left out.
    double timePlayerAlone()
    {
        const QImage blank = grabScreen(windowArea());
        QProcess player;
        player.setProcessEnvironment(productEnvironment());
        player.setStandardOutputFile(QProcess::nullDevice());
        player.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        player.start(installedPlayer(), {"toviread_client::" + binDir()});
        const double ms = timeUntil(clock, [&] { return windowPainted(blank); });
        player.kill();
        player.waitForFinished(5000);
        return ms;
    }

    // One start of the product: the login window's time, then the catalog's from the Return.
    void timeProduct()
    {
        const QImage blank = grabScreen(windowArea());
        QElapsedTimer clock;
        clock.start();
        QProcess &launcher = startLauncher();
        const double login = timeUntil(clock, [&] { return windowPainted(blank); });
        ASSERT_GT(login, 0) << "the login window was not painted";
        figures().loginMs.push_back(login);
        ASSERT_NE(waitForPlayer(), 0) << "the launcher did not start the player";
        screenshot(QStringLiteral("login-%1").arg(figures().loginMs.size()));

        const QPoint userField = windowArea().topLeft() + QPoint(170, 131);
        ASSERT_TRUE(click(userField));
        ASSERT_TRUE(typeText(QString::fromLatin1(kDemoUser)));
        ASSERT_TRUE(key(QStringLiteral("Return")));
        ASSERT_TRUE(typeText(QString::fromLatin1(kDemoPassword)));
        // The field logs in when the key goes down.
        clock.restart();
        ASSERT_TRUE(keyDown(QStringLiteral("Return")));
        const double catalog = timeUntil(clock, [] { return catalogPainted(); });
        keyUp(QStringLiteral("Return"));
        ASSERT_GT(catalog, 0) << "the catalog page was not painted";
        figures().catalogMs.push_back(catalog);
        screenshot(QStringLiteral("catalog-%1").arg(figures().catalogMs.size()));

        // Ended before the next start: the player and its web engine processes gone.
        const QList<qint64> engine = processesBelow(playerPid());
        ::kill(pid_t(playerPid()), SIGKILL);
        launcher.kill();
        launcher.waitForFinished(5000);
        ASSERT_TRUE(waitUntil(
            [&] {
                return !isRunning(playerPid())
                    && std::none_of(engine.begin(), engine.end(),
                                    [](qint64 pid) { return isRunning(pid); });
            },
            kBoundMs))
            << "the player's processes did not end";
    }
};

TEST_F(StartTimes, LoginAndCatalog)
{
    ASSERT_NO_FATAL_FAILURE(
        servePrograms(binDir() + "/toviread-player", binDir() + "/toviread-pass"));
    // Every run logs in again without logging out first.
    ASSERT_NO_FATAL_FAILURE(startServer({"--login-hold", "0"}));
    ASSERT_NO_FATAL_FAILURE(writeSettings());
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        const double reference = timeReference();
        ASSERT_GT(reference, 0) << "the reference window was not painted";
        figures().referenceMs.push_back(reference);
        ASSERT_NO_FATAL_FAILURE(timeProduct());
        const double player = timePlayerAlone();
        ASSERT_GT(player, 0) << "the player alone painted no login window";
        figures().playerMs.push_back(player);
    }
}

} // namespace
} // namespace tv::test::e2e

int main(int argc, char **argv)
{
    using namespace tv::test::e2e;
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
    const double reference = median(f.referenceMs);
    const double login = median(f.loginMs);
    std::printf("start: reference (bare QWidget window painted): median %.0f ms (runs: %s)\n",
                reference, list(f.referenceMs).c_str());
    std::printf("start: login (launcher started to the login window painted): median %.0f ms "
                "(runs: %s; %.2f x the reference)\n",
                login, list(f.loginMs).c_str(), login / reference);
    std::printf("start: player alone (player started to the login window painted): median %.0f "
                "ms (runs: %s; %.2f x the reference)\n",
                median(f.playerMs), list(f.playerMs).c_str(), median(f.playerMs) / reference);
    std::printf("start: catalog (login's Return to the catalog page painted): median %.0f ms "
                "(runs: %s)\n",
                median(f.catalogMs), list(f.catalogMs).c_str());
    std::printf("start: ratio=%.2f (target <= %.1f)\n", login / reference, kTargetRatio);
    return failed;
}
