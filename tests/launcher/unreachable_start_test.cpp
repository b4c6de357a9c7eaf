// The launcher's start with servers it cannot reach: an installed player starts without waiting
// for them; with no player the launcher says that the server cannot be reached and ends,
// instead of staying hidden for ever.
#include "launcher/frmupdate.h"
#include "tests/launcher/launcher_fixture.h"
#include "tests/mixer/scoped_variable.h"
#include "tests/support/scoped_setting.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace tv::test {

namespace {

const QString kUnreachable = QStringLiteral("无法连接服务器");

QString closedBase()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
}

// What the download server does with every request.
enum class DownloadServer {
    Refused, // nothing listens on its port
    CutOff,  // the connection is closed before any byte of an answer
};

struct Case
{
    const char *what;
    DownloadServer download;
    bool playerInstalled;
};

const Case kCases[] = {
    {"refused, player installed", DownloadServer::Refused, true},
    {"refused, no player", DownloadServer::Refused, false},
    {"cut off, player installed", DownloadServer::CutOff, true},
    {"cut off, no player", DownloadServer::CutOff, false},
};

class LauncherUnreachable : public LauncherFixture
{
protected:
    // A drive root holding the stand-in player and an extractor, or nothing at all.
    void prepareDrive(bool playerInstalled)
    {
        ASSERT_TRUE(QDir(drive()).removeRecursively() || !QFileInfo::exists(drive()));
        if (playerInstalled) {
            writeDriveFile("toviread/toviread.dll", playerProgram());
            writeDriveFile("toviread/pass.dll", "#!/bin/sh\n");
        }
    }

    QString downloadBase(DownloadServer download)
    {
        if (download == DownloadServer::Refused)
            return closedBase();
        EXPECT_TRUE(server().setFault("download/", "drop"));
        return server().downloadBase();
    }
};

// The launcher's own start-up routine in this process, its message boxes answered as they
// come: which texts it showed, and whether it goes on running.
TEST_F(LauncherUnreachable, StartUpStartsTheInstalledPlayerOrSaysSoAndEnds)
{
    // As in the launcher's program: a closed message box does not end the event loops.
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    const QProcessEnvironment env = environment();
    const ScopedVariable runtime("XDG_RUNTIME_DIR", env.value("XDG_RUNTIME_DIR").toLocal8Bit());
    const ScopedVariable playerLog("TOVIREAD_TEST_PLAYER_LOG",
                                   env.value("TOVIREAD_TEST_PLAYER_LOG").toLocal8Bit());
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(prepareDrive(c.playerInstalled));
        ASSERT_TRUE(server().clearFaults());
        server().clearLog();
        const qsizetype runsBefore = players().size();
        const ScopedSetting driveSetting("TOVIREAD_DRIVE", drive());
        const ScopedSetting config("TOVIREAD_CONFIG", env.value("TOVIREAD_CONFIG"));
        const ScopedSetting key("TOVIREAD_UPDATE_KEY", env.value("TOVIREAD_UPDATE_KEY"));
        const ScopedSetting client("TOVIREAD_CLIENT_SERVER", closedBase());
        const ScopedSetting download("TOVIREAD_DOWNLOAD_SERVER", downloadBase(c.download));

        QStringList messages;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&messages] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->accept();
            }
        });
        answer.start();
        bool goesOn = false;
        {
            launcher::frmupdate form;
            goesOn = form.startUp();
        }
        answer.stop();

        EXPECT_EQ(goesOn, c.playerInstalled);
        if (c.playerInstalled) {
            EXPECT_EQ(messages, QStringList());
            EXPECT_TRUE(waitUntil([&] { return players().size() == runsBefore + 1; }, 10000))
                << "the installed player was not started";
        } else {
            EXPECT_EQ(messages, QStringList{kUnreachable});
            EXPECT_EQ(players().size(), runsBefore);
            EXPECT_FALSE(QFileInfo::exists(storeRoot() + "/toviread.dll"));
        }
        if (c.download == DownloadServer::CutOff) {
            // With a player, only its size is asked for: a server that gave no answer is not
            // asked for the file. Without one, the file is tried, then the server asked once
            // more whether it answers at all.
            EXPECT_EQ(requestsTo("//download/common/toviread.dll").size(),
                      c.playerInstalled ? 1 : 2);
        }
    }
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

// The program itself: with the player installed it starts it and stays; without one its
// message box comes, and once it is closed the launcher has ended.
TEST_F(LauncherUnreachable, TheProgramStartsThePlayerOrEndsAfterItsMessage)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the message box is looked for on the display";
    for (const bool playerInstalled : {true, false}) {
        SCOPED_TRACE(playerInstalled ? "player installed" : "no player");
        ASSERT_NO_FATAL_FAILURE(prepareDrive(playerInstalled));
        setLauncherVariable("TOVIREAD_CLIENT_SERVER", closedBase());
        setLauncherVariable("TOVIREAD_DOWNLOAD_SERVER", closedBase());
        const qsizetype runsBefore = players().size();
        QProcess &launcher = startLauncher();

        if (playerInstalled) {
            EXPECT_TRUE(waitUntil([&] { return players().size() == runsBefore + 1; }, 30000))
                << "the installed player was not started";
            EXPECT_EQ(launcher.state(), QProcess::Running);
            EXPECT_TRUE(windowTitled(launcher, "提示").isEmpty());
            launcher.kill();
            launcher.waitForFinished(5000);
            continue;
        }
        QString box;
        ASSERT_TRUE(waitUntil(
            [&] {
                box = windowTitled(launcher, "提示");
                return !box.isEmpty();
            },
            30000))
            << "no message that the server cannot be reached";
        EXPECT_EQ(launcher.state(), QProcess::Running) << "ended before the message was read";
        // Return closes the box once it has the focus; a key that came too early is pressed
        // again.
        EXPECT_TRUE(retryUntil(
            [&] {
                QProcess::execute("xdotool", {"windowfocus", "--sync", box, "key", "Return"});
                return waitUntil([&] { return launcher.state() == QProcess::NotRunning; }, 2000);
            },
            5, 0))
            << "the launcher did not end after its message";
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launcher.exitCode(), 0);
        EXPECT_EQ(players().size(), runsBefore);
    }
}

} // namespace

} // namespace tv::test
