// A crash: the player is killed while a book is open. The launcher's player watch ends the
// session on the server by itself, and the product starts again as if nothing had happened.
#include "tests/e2e/product_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <csignal>

namespace tv::test::e2e {
namespace {

using Crash = ProductTest;

// The launcher looks at its player every five seconds.
constexpr qint64 kWatchBoundMs = 6000;

TEST_F(Crash, AKilledPlayerEndsTheSessionOnceAndTheProductStartsAgain)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    screenshot("reading");

    // The player dies at once, without any chance to clean up.
    const qint64 player = playerPid();
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(::kill(pid_t(player), SIGKILL), 0);
    EXPECT_TRUE(waitUntil([&] { return !isRunning(player); }, 5000));

    // The launcher notices and posts the session end, once.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/exit.jsp").isEmpty(); }, 10000))
        << "the launcher did not end the session";
    const qint64 exitAfterMs = requestsTo("/exit.jsp").constFirst().time - killedAt;
    RecordProperty("exit_after_ms", int(exitAfterMs));
    EXPECT_LE(exitAfterMs, kWatchBoundMs);
    waitUntil([] { return false; }, kWatchBoundMs); // a second watch round posts nothing more
    EXPECT_EQ(requestsTo("/exit.jsp").size(), 1);
    EXPECT_EQ(launcher().state(), QProcess::Running) << "the launcher stays for the next player";
    screenshot("after-the-crash");

    // Starting the launcher again hands over to the running one, which starts a new player:
    // no lock of the dead player stands in the way, and the server lets the user in again.
    QProcess &second = startLauncher();
    EXPECT_TRUE(second.waitForFinished(20000)) << "the second launcher did not hand over";
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    EXPECT_NE(playerPid(), player);
    EXPECT_EQ(requestsTo("/login.jsp").size(), 2);
    // The decoded covers the killed player left in the scratch folder are gone.
    EXPECT_TRUE(QFileInfo(scratch()).isDir());
    EXPECT_EQ(QDir(scratch()).entryList(QDir::Files), QStringList());
}

} // namespace
} // namespace tv::test::e2e
