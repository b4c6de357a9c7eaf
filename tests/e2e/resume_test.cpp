// A book reopens where it was left: the demo user reads the first book to its third spread,
// closes it, opens it again from the shelf and is back at the third spread; a player killed on
// the second spread, started again, opens the book there.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QCryptographicHash>

#include <csignal>

namespace tv::test::e2e {
namespace {

using Resume = ProductTest;

TEST_F(Resume, ABookReadToItsThirdSpreadReopensThere)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());

    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    QImage shown = settledScreen();
    screenshot("front-cover");
    for (int spread = 1; spread <= 3; ++spread) {
        shown = turnPage("Right", shown, QStringLiteral("spread-%1").arg(spread));
        ASSERT_FALSE(shown.isNull()) << "the right arrow did not turn to spread " << spread;
    }
    const QImage third = shown;

    ASSERT_TRUE(click(kBookClose));
    ASSERT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    // The demo user's progress file names book 1 at spread 3 of its seven pages.
    const QString progress = storeRoot() + "/progress/"
        + QCryptographicHash::hash("demo", QCryptographicHash::Sha256).toHex() + ".txt";
    EXPECT_TRUE(readFile(progress).contains("\n1 3 7 0\n")) << readFile(progress).toStdString();

    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show again";
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage screen = grabScreen();
            return differingShare(third, screen, kSpread) < 0.02
                && differingShare(third, screen, kPageNumber) < 0.01;
        },
        15000))
        << "the book did not reopen at its third spread";
    screenshot("reopened");
}

TEST_F(Resume, APlayerKilledOnTheSecondSpreadOpensTheBookThereWhenStartedAgain)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    QImage shown = settledScreen();
    for (int spread = 1; spread <= 2; ++spread) {
        shown = turnPage("Right", shown, QStringLiteral("spread-%1").arg(spread));
        ASSERT_FALSE(shown.isNull()) << "the right arrow did not turn to spread " << spread;
    }
    const QImage second = shown;

    // The player dies at once; the launcher ends the session, and a new start logs in again.
    const qint64 player = playerPid();
    ASSERT_EQ(::kill(pid_t(player), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/exit.jsp").isEmpty(); }, 10000))
        << "the launcher did not end the session";
    QProcess &again = startLauncher();
    EXPECT_TRUE(again.waitForFinished(20000)) << "the second launcher did not hand over";
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    ASSERT_NE(playerPid(), player);

    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show after the new start";
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage screen = grabScreen();
            return differingShare(second, screen, kSpread) < 0.02
                && differingShare(second, screen, kPageNumber) < 0.01;
        },
        15000))
        << "the book did not open at its second spread";
    screenshot("started-again");
}

} // namespace
} // namespace tv::test::e2e
