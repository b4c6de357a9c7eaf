// A bad network: the content list comes too late once, the front cover is missing, and one page
// archive fails three ways in a row. The book still opens, the faulty page stays empty while the
// window stays usable, the page comes once the network is well again, and the store never
// holds a torn file.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>

namespace tv::test::e2e {
namespace {

using BadNetwork = ProductTest;

// Longer than the player's wait for an answer (10 s).
constexpr int kListDelayMs = 12000;
constexpr auto kFaultyArchive = "download/res/b1p02.tovi";

TEST_F(BadNetwork, TheBookOpensAndTheFaultyPageComesOnceTheNetworkIsWell)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    ASSERT_TRUE(QFile::remove(data().path() + "/images/cover_image/1m.gif"));
    ASSERT_TRUE(server().setFault("update_content/getContent1.jsp",
                                  QStringLiteral("delay:%1*1").arg(kListDelayMs)));
    // Longest prefix first; a used-up fault gives way to the next shorter one: the page's
    // archive answers 500, then the connection drops, then every answer is cut short.
    ASSERT_TRUE(server().setFault(kFaultyArchive, "status:500*1"));
    ASSERT_TRUE(server().setFault(QString(kFaultyArchive).chopped(1), "drop*1"));
    ASSERT_TRUE(server().setFault(QString(kFaultyArchive).chopped(2), "truncate:1000"));
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());

    // The content list comes later than the player's wait for an answer; the book still opens,
    // without its front cover.
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow(kListDelayMs + 30000)) << "the book did not open";
    const QImage cover = screenshot("front-cover-missing");

    // Page 1 is whole; page 2's archive has failed in every way so far: no picture, and the
    // window still turns back.
    ASSERT_TRUE(moveMouse(spreadArea().center()));
    ASSERT_TRUE(key("Right"));
    QImage page1;
    ASSERT_TRUE(waitUntil(
        [&] {
            page1 = grabScreen();
            return differingShare(cover, page1, spreadArea()) > 0.3;
        },
        10000))
        << "page 1 did not come";
    waitUntil([] { return false; }, 1000);
    page1 = screenshot("page-1");
    ASSERT_TRUE(key("Right"));
    waitUntil([] { return false; }, 3000);
    const QImage faulty = screenshot("page-2-faulty");
    EXPECT_GE(server().requestsFor("/" + QString(kFaultyArchive))
                  + server().requestsFor("//" + QString(kFaultyArchive)),
              3);
    EXPECT_FALSE(QFile::exists(storeRoot() + "/temp/b1p02/1.gif"));
    ASSERT_TRUE(key("Left"));
    EXPECT_TRUE(waitUntil([&] { return differingShare(page1, grabScreen(), spreadArea()) < 0.05; },
                          10000))
        << "the window did not turn back to page 1";
    screenshot("back-to-page-1");

    // The network is well again: turning to the page fetches and shows it.
    ASSERT_TRUE(server().clearFaults());
    ASSERT_TRUE(key("Right"));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage screen = grabScreen();
            return differingShare(faulty, screen, spreadArea()) > 0.3
                && differingShare(page1, screen, spreadArea()) > 0.3;
        },
        20000))
        << "page 2 did not come once the network was well";
    waitUntil([] { return false; }, 1000);
    screenshot("page-2-fetched");

    // No file of the store is torn: every archive is the server's, byte for byte.
    const QString res = storeRoot() + "/res";
    const QStringList stored = QDir(res).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(stored.contains("b1p02.tovi"));
    for (const QString &name : stored) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_TRUE(readFile(res + '/' + name)
                    == readFile(data().path() + "/download/res/" + name));
    }
    EXPECT_EQ(leftoverFiles(), QStringList());
}

} // namespace
} // namespace tv::test::e2e
