// A book reopens where it was left: the demo user reads the first book to its third spread,
// closes it, opens it again from the shelf and is back at the third spread; a player killed on
// the second spread, started again, opens the book there.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QCryptographicHash>

#include <csignal>

namespace tv::test::e2e {
namespace {

class Resume : public ProductTest
{
protected:
    // Starts the product, logs the demo user in, opens the first book and turns it to spread
    // last; shown receives the screen there.
    void readFirstBookTo(int last, QImage &shown)
    {
        ASSERT_NO_FATAL_FAILURE(prepareProduct());
        startLauncher();
        ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
        ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
        ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
        shown = settledScreen();
        screenshot("front-cover");
        for (int spread = 1; spread <= last; ++spread) {
            shown = turnPage("Right", shown, QStringLiteral("spread-%1").arg(spread));
            ASSERT_FALSE(shown.isNull()) << "the right arrow did not turn to spread " << spread;
        }
    }

    // The demo user's progress file.
    QString progressFile() const
    {
        return storeRoot() + "/progress/"
            + QCryptographicHash::hash("demo", QCryptographicHash::Sha256).toHex() + ".txt";
    }
};

// Whether the screen comes to show the spread and page number that spread shows, within 15 s.
bool comesToShow(const QImage &spread)
{
    return waitUntil(
        [&] {
            const QImage screen = grabScreen();
            return differingShare(spread, screen, kSpread) < 0.02
                && differingShare(spread, screen, kPageNumber) < 0.01;
        },
        15000);
}

TEST_F(Resume, ABookReadToItsThirdSpreadReopensThere)
{
    QImage third;
    ASSERT_NO_FATAL_FAILURE(readFirstBookTo(3, third));

    ASSERT_TRUE(click(kBookClose));
    ASSERT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    // The demo user's progress file names book 1 at spread 3 of its seven pages.
    const QString progress = progressFile();
    EXPECT_TRUE(readFile(progress).contains("\n1 3 7 0\n")) << readFile(progress).toStdString();

    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show again";
    EXPECT_TRUE(comesToShow(third)) << "the book did not reopen at its third spread";
    screenshot("reopened");
}

TEST_F(Resume, APlayerKilledOnTheSecondSpreadOpensTheBookThereWhenStartedAgain)
{
    QImage second;
    ASSERT_NO_FATAL_FAILURE(readFirstBookTo(2, second));

    // The place is kept when the reached page is set up, which may come after the screen has
    // settled; the player dies once it is kept, and not a moment later.
    ASSERT_TRUE(waitUntil([&] { return readFile(progressFile()).contains("\n1 2 7 0\n"); }, 10000))
        << readFile(progressFile()).toStdString();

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
    EXPECT_TRUE(comesToShow(second)) << "the book did not open at its second spread";
    screenshot("started-again");
}

} // namespace
} // namespace tv::test::e2e
