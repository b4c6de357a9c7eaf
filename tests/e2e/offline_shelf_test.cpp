// Reading without a network: the demo user opens the first book online, which downloads all its
// page archives; then neither server can be reached, the product starts again, the login says
// so and the offline shelf opens; the book opens with the keyboard, reads a hot spot aloud and
// turns a page, and nothing reaches any server.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QFileInfo>
#include <QTcpServer>

namespace tv::test::e2e {
namespace {

using OfflineShelf = ProductTest;

constexpr int kBookOneArchives = 5;
// The shelf's paper colour.
constexpr QRgb kShelfBackground = 0xfff8e7;

TEST_F(OfflineShelf, ADownloadedBookIsReadFromTheShelfWithBothServersUnreachable)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    // The launcher fetches the book's other archives in the background.
    const auto allArchives = [&] {
        for (int page = 1; page <= kBookOneArchives; ++page) {
            if (!QFileInfo::exists(storeRoot()
                                   + QStringLiteral("/res/b1p%1.tovi").arg(page, 2, 10, QChar('0'))))
                return false;
        }
        return archivesDifferingFromServer().isEmpty();
    };
    ASSERT_TRUE(waitUntil(allArchives, 60000)) << "the book's archives did not all arrive";
    ASSERT_TRUE(click(kBookClose));
    ASSERT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    ASSERT_TRUE(click(kCatalogClose));
    ASSERT_TRUE(launcher().waitForFinished(20000)) << "the launcher did not end";

    // Both servers named by a loopback port that refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    ASSERT_NO_FATAL_FAILURE(writeSettings(refused + "/", refused + "/"));
    const qsizetype requestsBefore = allRequests().size();

    startLauncher();
    ASSERT_NE(waitForPlayer(), 0) << "the launcher did not start the installed player";
    const ScreenWindow login = waitForWindow(
        [](const ScreenWindow &w) { return w.geometry.size() == kLoginWindow; }, 15000);
    ASSERT_FALSE(login.id.isEmpty()) << "no login window";
    ASSERT_TRUE(click(login.geometry.topLeft() + QPoint(170, 131)));
    ASSERT_TRUE(typeText(QStringLiteral("demo")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(typeText(QStringLiteral("demo")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The message that the server cannot be reached; Return closes it and the shelf follows.
    const ScreenWindow message = waitForWindow(
        [&](const ScreenWindow &w) { return w.id != login.id && w.geometry.width() < 600; },
        15000);
    ASSERT_FALSE(message.id.isEmpty()) << "no message";
    screenshot("cannot-reach-server");
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil(
        [] { return isMostlyColour(grabScreen(), QRect(0, 0, 1280, 60), kShelfBackground, 4); },
        15000))
        << "the offline shelf did not show";
    screenshot("offline-shelf");

    // The first book has the focus: Return opens it.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show offline";
    const QImage cover = settledScreen();
    screenshot("offline-front-cover");
    const QImage page1 = turnPage("Right", cover, "offline-page-1");
    ASSERT_FALSE(page1.isNull()) << "the right arrow did not turn the page";
    ASSERT_TRUE(sound().startRecording());
    ASSERT_TRUE(click(hotSpotCentre(1, 0)));
    EXPECT_TRUE(waitUntil([&] { return sound().soundMs() >= 500; }, 15000))
        << "heard " << sound().soundMs() << " ms of sound";
    sound().stopRecording();
    screenshot("offline-hot-spot-read");
    EXPECT_EQ(allRequests().size(), requestsBefore) << "offline reading asked a server";
}

} // namespace
} // namespace tv::test::e2e
