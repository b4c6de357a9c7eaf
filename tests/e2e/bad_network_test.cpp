// A bad network: the content list comes too late once, the front cover is missing, and one page
// archive fails three ways in a row. The book still opens, the faulty page stays empty while the
// window stays usable, the page comes once the network is well again, and the store never
// holds a torn file.
#include "tests/e2e/product_fixture.h"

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
    const QImage emptyPaper = settledScreen();
    screenshot("front-cover-missing");

    // Page 1 is whole; page 2's archive has failed in every way so far: no picture, and the
    // window still turns back.
    const QImage page1 = turnPage("Right", emptyPaper, "page-1");
    ASSERT_FALSE(page1.isNull()) << "page 1 did not come";
    const QImage faulty = turnPage("Right", page1, "page-2-faulty");
    ASSERT_FALSE(faulty.isNull()) << "the window did not turn to page 2";
    EXPECT_GE(requestsTo("/" + QString(kFaultyArchive)).size(), 3);
    EXPECT_FALSE(QFile::exists(storeRoot() + "/temp/b1p02/1.gif"));
    EXPECT_GT(differingShare(page1, faulty, kPageNumber), 0.01) << "still numbered 1";
    EXPECT_LT(differingShare(emptyPaper, faulty, kSpread), 0.02)
        << "the faulty page shows a picture, not the empty paper";
    const QImage back = turnPage("Left", faulty, "back-to-page-1");
    ASSERT_FALSE(back.isNull()) << "the window did not turn back";
    EXPECT_LT(differingShare(page1, back, kSpread), 0.01) << "not back on page 1";

    // The network is well again: turning to the page fetches and shows it.
    ASSERT_TRUE(server().clearFaults());
    const QImage fetched = turnPage("Right", back, "page-2-fetched");
    ASSERT_FALSE(fetched.isNull()) << "the window did not turn to page 2 again";
    EXPECT_GT(differingShare(faulty, fetched, kSpread), 0.3)
        << "page 2 did not come once the network was well";

    // No file of the store is torn: every archive is the server's, byte for byte.
    EXPECT_TRUE(QFile::exists(storeRoot() + "/res/b1p02.tovi"));
    EXPECT_EQ(archivesDifferingFromServer(), QStringList());
    EXPECT_EQ(leftoverFiles(), QStringList());
}

} // namespace
} // namespace tv::test::e2e
