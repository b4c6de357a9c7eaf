/*
 * Drives frmMain in a PlayerEnvironment: page commands set through document.title, minimising,
 * closing with and without servers, the session-end request, full-screen geometry and the modal
 * web window. Most tests create the environment, then tv::Store::current() and a frmMain, calling
 * load() before show(). tv::programValues() holds the state the tests set beforehand and inspect
 * afterwards. Results appear only once events run, so the checks poll with waitUntil or wait a
 * fixed time with QTest::qWait.
 */
#include "controls/image_control.h"
#include "browser/browser.h"
#include "platform/media.h"
#include "platform/process.h"
#include "platform/screen_layout.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "player/catalog/frm_main.h"
#include "player/session/frm_web.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using tv::test::evaluate;
using tv::test::loadCountingPage;
using tv::test::PlayerEnvironment;
using tv::test::waitUntil;

// Starts the stand-in launcher and waits until it holds its lock.
class FakeLauncher
{
public:
    // The launcher binary sits next to the test executable. The wait for its first output, up to 5
    // s, is not checked here; tests call running() to confirm the start.
    FakeLauncher()
    {
        m_process.start(QCoreApplication::applicationDirPath() + "/tv_fake_launcher");
        m_process.waitForReadyRead(5000);
    }
    ~FakeLauncher()
    {
        // Killing and then waiting ensures no launcher outlives a test that ended before
        // waitForEnd.
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() { return m_process.state() == QProcess::Running; }
    bool waitForEnd() { return m_process.waitForFinished(5000); }

private:
    QProcess m_process;
};

// Sets titles from page script and checks each dispatched command's effect, and that a dispatched
// title is emptied again.
TEST(Catalog, PageCommandsAreDispatchedAndTheTitleReset)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    const tv::Store store = tv::Store::current();
    store.createFolders();
    tv::frmMain window;
    window.load();
    window.show();
    ASSERT_TRUE(loadCountingPage(window));

    // A sound named by the page is fetched into the store and handed to the player.
    evaluate(*window.WebBrowser1(), "document.title = \"vb:openMp3('hello.mp3')\"");
    // The three waits follow the command's path in order: the file lands in store.sound(), then
    // the media player's URL points at it, then the title is cleared.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(store.sound() + "/hello.mp3"); }));
    EXPECT_TRUE(waitUntil(
        [&] { return window.WindowsMediaPlayer1()->url() == store.sound() + "/hello.mp3"; }));
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(*window.WebBrowser1(), "document.title").toString().isEmpty();
    }));

    // The prefix is case-sensitive: an upper-case one stays in the title and runs nothing.
    evaluate(*window.WebBrowser1(), "document.title = 'VB:OperateIsPlay(7)'");
    // A title that runs nothing leaves no state to poll, so a fixed 300 ms wait stands in for
    // "long enough".
    QTest::qWait(300);
    EXPECT_EQ(tv::programValues().animationControls, 0);
    EXPECT_EQ(evaluate(*window.WebBrowser1(), "document.title").toString(), "VB:OperateIsPlay(7)");

    evaluate(*window.WebBrowser1(), "document.title = 'vb:OperateIsPlay(1)'");
    EXPECT_TRUE(waitUntil([&] { return tv::programValues().animationControls == 1; }));

    // A command without arguments in parentheses is no command; with them it runs.
    window.extractor().isStop = true;
    evaluate(*window.WebBrowser1(), "document.title = 'vb:downloadALL'");
    QTest::qWait(300);
    EXPECT_TRUE(window.extractor().isStop);
    evaluate(*window.WebBrowser1(), "document.title = 'vb:downloadALL()'");
    EXPECT_TRUE(waitUntil([&] { return !window.extractor().isStop; }));
}

// Minimising must remove the top-level scratch files, send the launcher one command, hide the
// window, and let the tray bring it back.
TEST(Catalog, MinimiseEmptiesTheScratchFilesAndTellsTheLauncher)
{
    PlayerEnvironment env(false);
    tv::test::LinkRecorder launcher;
    const tv::Store store = tv::Store::current();
    ASSERT_TRUE(QDir().mkpath(store.scratch() + "/book/page"));
    // A visible file, a hidden file and a nested file are created; only the two at the top of the
    // scratch folder are expected to go.
    for (const QString &file : {store.scratch() + "/1.gif", store.scratch() + "/.hidden.mp3",
                                store.scratch() + "/book/page/1.gif"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    tv::frmMain window;
    window.load();
    window.show();
    QTest::mouseClick(window.imgMinMove(), Qt::LeftButton);

    // The LinkRecorder must receive exactly one command, "downloadRes@@@".
    EXPECT_EQ(launcher.commands(), QStringList{"downloadRes@@@"});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(QFileInfo::exists(store.scratch() + "/1.gif"));
    EXPECT_FALSE(QFileInfo::exists(store.scratch() + "/.hidden.mp3"));
    EXPECT_TRUE(QFileInfo::exists(store.scratch() + "/book/page/1.gif"));

    // A left click on the tray icon brings it back.
    tv::programValues().tray.activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
}

// With no servers running, closing must still remove the whole scratch folder, end the launcher
// process, uninstall hooks, unregister the tray window and stop the extractor.
TEST(Catalog, ClosingWithTheServersDownStillCleansUpAndEndsTheLauncher)
{
    PlayerEnvironment env(false);
    FakeLauncher launcher;
    ASSERT_TRUE(launcher.running());
    const tv::Store store = tv::Store::current();
    ASSERT_TRUE(QDir().mkpath(store.scratch() + "/sub"));
    tv::programValues().userId = "demo";
    // The password holds a blank and "&", characters that would need escaping if they reached a
    // request.
    tv::programValues().password = "a b&c";

    tv::frmMain window;
    window.load();
    window.show();
    EXPECT_TRUE(tv::programValues().hooks.isInstalled());
    QTest::mouseClick(window.imgCloseMove(), Qt::LeftButton);

    // Unlike minimising, closing removes the scratch folder itself, subfolder and all.
    EXPECT_FALSE(QFileInfo::exists(store.scratch()));
    EXPECT_TRUE(launcher.waitForEnd());
    EXPECT_FALSE(tv::programValues().hooks.isInstalled());
    EXPECT_EQ(tv::programValues().tray.registeredWindow(), nullptr);
    EXPECT_TRUE(window.extractor().isStop);
}

// Only the request log is inspected; the window is destroyed before the requests are read.
TEST(Catalog, ClosingPostsTheSessionEndWithTheBlankBeforePass)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    tv::programValues().userId = "demo";
    tv::programValues().password = "p&w";
    {
        tv::frmMain window;
        window.load();
        window.exitSequence();
        // The second call must send nothing, so the log holds one exit.jsp request.
        window.exitSequence(); // runs once
    }
    QList<tv::test::LoggedRequest> exits;
    for (const auto &r : env.server()->requests())
        if (r.path.endsWith("exit.jsp"))
            exits.append(r);
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits[0].method, "POST");
    // The user id goes out with a trailing blank, encoded as %20, before pass. The server log
    // masks the password as ***, so only its presence is checked.
    EXPECT_EQ(exits[0].query, "userType=0&keynumber=demo%20&pass=***"); // logged without it
}

} // namespace

namespace {

// At 15 twips per pixel each size is summed in twips and rounded at the end. For example, 12000 +
// 20 gives 801.33, so 801; (12020 + 20) / 15 = 802.67, so 803; -50 / 15 gives -3; 19280 / 15 gives
// 1285.
TEST(ScreenLayout, FullScreenWindowsReachBeyondTheScreenEdges)
{
    // 1280 by 800 pixels: 19200 by 12000 twips.
    const tv::ScreenLayout web = tv::screenLayout(QSize(1280, 800), 300);
    EXPECT_EQ(web.window, QRect(0, 0, 1280, 801));          // screen height + 20 twips
    EXPECT_EQ(web.browser.left(), -3);                      // 50 twips left of the screen
    EXPECT_EQ(web.browser.width(), 1285);                   // window width + 80 twips
    EXPECT_EQ(web.browser.height(), 803);                   // window height + 20 twips
    EXPECT_EQ(web.buttonsLeft, 1260);                       // screen width - 300 twips
    // The second argument is taken off the width in twips: (19200 - 650) / 15 = 1236.67, rounded
    // to 1237; with 300 it is exactly 1260.
    EXPECT_EQ(tv::screenLayout(QSize(1280, 800), 650).buttonsLeft, 1237);
}

TEST(WebWindow, ShowsModallyAndClosesWithItsButton)
{
    PlayerEnvironment env(false);
    tv::frmWeb web;
    // The check and the click are queued before showModal because showModal does not return until
    // the window closes.
    QTimer::singleShot(300, &web, [&] {
        EXPECT_TRUE(web.isVisible());
        EXPECT_TRUE(web.isModal());
        QTest::mouseClick(web.findChild<tv::controls::ImageControl *>(), Qt::LeftButton);
    });
    web.showModal();
    EXPECT_FALSE(web.isVisible());
    // The browser keeps the same -3 pixel left offset as the full-screen layout.
    EXPECT_EQ(web.WebBrowser1()->geometry().left(), -3);
}

} // namespace
