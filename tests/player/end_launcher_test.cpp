// Ending the launcher when the player closes: the process that holds the launcher's instance
// lock, and never one that merely has the id a lock file left behind names.
#include "platform/runtime.h"
#include "player/session/program_values.h"
#include "tests/player/player_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(EndLauncher, EndsTheLockHolderButNoProcessThatOnlyGotItsId)
{
    tv::test::PlayerEnvironment env(false);
    const QString lockPath = tv::runtimeDir() + "/toviread.lock";

    QProcess launcher; // holds the lock, as a running launcher does
    launcher.start(QCoreApplication::applicationDirPath() + "/tv_fake_launcher");
    ASSERT_TRUE(launcher.waitForReadyRead(5000));
    const qint64 launcherPid = launcher.processId();
    tv::endLauncher();
    EXPECT_TRUE(launcher.waitForFinished(5000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::CrashExit); // ended by force

    // The ended launcher left its lock file. Its id now belongs to an unrelated process.
    QProcess unrelated;
    unrelated.start("/bin/sleep", {"60"});
    ASSERT_TRUE(unrelated.waitForStarted(5000));
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = lock.readAll().split('\n');
    lock.close();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].toLongLong(), launcherPid);
    lines[0] = QByteArray::number(unrelated.processId());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(lines.join('\n'));
    lock.close();

    tv::endLauncher();
    EXPECT_FALSE(unrelated.waitForFinished(1000));
    EXPECT_EQ(unrelated.state(), QProcess::Running);
    unrelated.kill();
    unrelated.waitForFinished(5000);
}

} // namespace
