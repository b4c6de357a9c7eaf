// The start: the login window shows before anything of the web engine has started, which
// only the catalog's page starts, and its greeting sounds once it is painted. The web views
// draw in software: no OpenGL driver is ever loaded.
#include "tests/e2e/product_fixture.h"

#include <QFileInfo>

namespace tv::test::e2e {
namespace {

using Start = ProductTest;

// The web engine's processes below pid, from /proc (GStreamer's plugin scanner may run there
// too, for the login sound).
QList<qint64> webEngineProcessesBelow(qint64 pid)
{
    QList<qint64> engine;
    for (qint64 process : processesBelow(pid)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(process)).symLinkTarget().endsWith(
                QLatin1String("/QtWebEngineProcess")))
            engine << process;
    }
    return engine;
}

// Whether the process has an OpenGL driver loaded (Mesa's, on the headless display): a web
// engine drawing with OpenGL loads it, a window of plain widgets does not.
bool mapsOpenGlDriver(qint64 pid)
{
    return readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains("libGLX_mesa");
}

TEST_F(Start, TheLoginWindowShowsBeforeTheWebEngineStarts)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    ASSERT_TRUE(sound().startRecording());
    startLauncher();
    // Found here without waitForPlayer, which the login below runs.
    qint64 player = 0;
    ScreenWindow login;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<qint64> players = processesOf(installedPlayer());
            player = players.isEmpty() ? 0 : players.front();
            for (const ScreenWindow &w : player ? visibleWindows(player) : QList<ScreenWindow>()) {
                if (w.geometry.size() == kLoginWindow)
                    login = w;
            }
            return !login.id.isEmpty();
        },
        30000))
        << "no login window";
    screenshot(QStringLiteral("login-window"));
    EXPECT_TRUE(webEngineProcessesBelow(player).isEmpty()) << "a web engine process runs at the login";
    EXPECT_FALSE(mapsOpenGlDriver(player)) << "the web engine's OpenGL started at the login";
    EXPECT_TRUE(waitUntil([&] { return sound().soundMs() >= 500; }, 15000))
        << "the login sound was not heard: " << sound().soundMs() << " ms";
    sound().stopRecording();

    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    EXPECT_FALSE(webEngineProcessesBelow(player).isEmpty()) << "the catalog runs no web engine process";
    EXPECT_FALSE(mapsOpenGlDriver(player)) << "the catalog draws with OpenGL";
}

} // namespace
} // namespace tv::test::e2e
