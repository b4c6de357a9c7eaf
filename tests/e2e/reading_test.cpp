// A reading: the launcher installs the signed player and extractor, the demo user logs in by
// typing, a book opens from the catalog's shelf, its pages turn and read aloud, and closing
// everything ends both programs and leaves nothing behind. The same reading runs with the
// reference servers and over https through Debian's nginx with the shipped server blocks (the
// data folder as the download server, the reference client server behind the client block),
// trusting the test's CA through the CaFile setting, as an operator serves content.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFileInfo>

namespace tv::test::e2e {
namespace {

class Reading : public ProductTest, public testing::WithParamInterface<DownloadServer>
{
};

constexpr int kBookOneArchives = 5;

QString archivePath(int page)
{
    return QStringLiteral("/download/res/b1p%1.tovi").arg(page, 2, 10, QLatin1Char('0'));
}

TEST_P(Reading, ABookFromTheShelfIsReadAloudAndEverythingClosesCleanly)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct(GetParam()));
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    // The launcher installed the served programs, each checked against its signature.
    EXPECT_TRUE(readFile(installedPlayer())
                == readFile(data().path() + "/download/common/toviread.dll"));
    EXPECT_TRUE(readFile(storeRoot() + "/pass.dll")
                == readFile(data().path() + "/download/common/pass.dll"));

    // The first book on the shelf opens on its front cover.
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow()) << "the book window did not show";
    const QImage cover = settledScreen();
    screenshot("front-cover");
    EXPECT_EQ(requestsTo("/update_content/getContent1.jsp").size(), 1);
    // nginx writes its access log line once the answer has gone out, maybe after the player
    // has shown what it got.
    EXPECT_TRUE(waitUntil([&] { return !requestsTo(archivePath(1)).isEmpty(); }, 10000));
    EXPECT_EQ(requestsTo(archivePath(1)).size(), 1);

    // The right arrow turns to page 1.
    const QImage page1 = turnPage("Right", cover, "page-1");
    ASSERT_FALSE(page1.isNull()) << "the right arrow did not turn the page";

    // A click on the first hot spot reads it aloud: sound on the player's sound server.
    ASSERT_TRUE(sound().startRecording());
    ASSERT_TRUE(click(hotSpotCentre(1, 0)));
    EXPECT_TRUE(waitUntil([&] { return sound().soundMs() >= 500; }, 15000))
        << "heard " << sound().soundMs() << " ms of sound";
    screenshot("hot-spot-read");
    EXPECT_TRUE(waitUntil([&] { return sound().trailingSilenceMs() >= 500; }, 20000))
        << "the hot spot's narration did not end";

    // Auto-play, switched on in the toolbar, reads the page and turns on by itself.
    ASSERT_TRUE(sound().startRecording());
    ASSERT_TRUE(click(kAutoPlaySwitch));
    screenshot("auto-play-on");
    EXPECT_TRUE(waitUntil(
        [&] { return differingShare(page1, grabScreen(), kSpread) > 0.3; }, 90000))
        << "auto-play did not turn the page";
    screenshot("auto-play-turned");
    EXPECT_GE(sound().soundMs(), 1000) << "auto-play read nothing aloud";
    sound().stopRecording();

    // The book closes back to the catalog.
    ASSERT_TRUE(click(kBookClose));
    EXPECT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    screenshot("book-closed");

    // The rest of the book arrives in the background, every archive exactly once, and the
    // store holds the server's bytes.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (int page = 1; page <= kBookOneArchives; ++page) {
                if (requestsTo(archivePath(page)).isEmpty()
                    || !QFileInfo::exists(storeRoot() + archivePath(page).mid(9)))
                    return false;
            }
            return true;
        },
        30000))
        << "the rest of the book was not fetched";
    for (int page = 1; page <= kBookOneArchives; ++page)
        EXPECT_EQ(requestsTo(archivePath(page)).size(), 1) << qPrintable(archivePath(page));
    EXPECT_EQ(archivesDifferingFromServer(), QStringList());
    if (GetParam() == DownloadServer::Nginx) {
        // The reference server was the client server behind nginx only.
        for (const LoggedRequest &request : allRequests())
            EXPECT_NE(request.server, "download") << qPrintable(request.path);
    }

    // The catalog's close button ends the session once, the player and the launcher, and
    // leaves neither the scratch folder nor any half-done file behind.
    ASSERT_TRUE(click(kCatalogClose));
    EXPECT_TRUE(launcher().waitForFinished(15000)) << "the launcher did not end";
    const qint64 player = playerPid();
    EXPECT_TRUE(waitUntil([&] { return !isRunning(player); }, 15000)) << "the player did not end";
    waitUntil([] { return false; }, 1000); // nothing else may arrive late
    EXPECT_EQ(requestsTo("/exit.jsp").size(), 1);
    EXPECT_EQ(sendLink("runMain@@@"), 1) << "something still answers the launcher's link";
    EXPECT_FALSE(QFileInfo::exists(scratch()));
    EXPECT_EQ(leftoverFiles(), QStringList());
    EXPECT_EQ(QDir(runtimeDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot),
              QStringList())
        << "locks or the link socket stayed behind";
    if (GetParam() == DownloadServer::Nginx) {
        // The login and the session's end went through nginx, which wrote no password down.
        const QByteArray clientLog = readFile(nginx().clientAccessLog());
        EXPECT_TRUE(clientLog.contains("/login.jsp") && clientLog.contains("/exit.jsp"));
        for (const QString &log : {nginx().clientAccessLog(), nginx().clientErrorLog(),
                                   nginx().accessLog(), nginx().errorLog()})
            EXPECT_FALSE(readFile(log).contains(kDemoPassword)) << qPrintable(log);
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadServers, Reading,
                         testing::Values(DownloadServer::Reference,
                                         DownloadServer::Nginx),
                         [](const testing::TestParamInfo<DownloadServer> &info) {
                             return info.param == DownloadServer::Nginx
                                 ? "StaticNginx"
                                 : "ReferenceServer";
                         });

} // namespace
} // namespace tv::test::e2e
