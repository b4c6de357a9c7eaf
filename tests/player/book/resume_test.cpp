// The book window resuming where the book was left: a real window over a real catalog window,
// with the progress file in the temporary drive root.
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "platform/store.h"
#include "player/book/book_area.h"
#include "player/book/page_template.h"
#include "player/book/reading_progress.h"
#include "tests/player/book/book_fixture.h"
#include "tests/player/catalog/book_store.h"
#include "tests/support/support.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace tv::test {
namespace {

const QList<TestPage> &kBook = kThreePageBook;
constexpr int kBookIndex = 12;
constexpr int kPageCount = 5; // both covers and three spreads

// The book with its second page (spread 2, where it was left) neither unpacked nor archived.
QList<TestPage> withoutSecondArchive()
{
    QList<TestPage> pages = kBook;
    pages[1].where = TestPage::Missing;
    return pages;
}

QRgb spreadPixel(frmPlay &w, int x, int y)
{
    return w.Picture2()->surface().pixel(20 + x, w.y0() + y);
}

QString progressPath()
{
    return Store::current().root() + "/progress/user.txt";
}

// Keeps book 12's place in the progress file, as an earlier reading left it.
void keepPlace(int page, bool autoPlay)
{
    book::ReadingProgress progress;
    ASSERT_TRUE(progress.setPlace(kBookIndex, {page, kPageCount, autoPlay}));
    ASSERT_TRUE(progress.write(progressPath()));
}

std::optional<book::BookPlace> keptPlace()
{
    return book::ReadingProgress::read(progressPath()).place(kBookIndex);
}

book::ProgressKeeper keeper()
{
    return book::ProgressKeeper(progressPath(), kBookIndex, kPageCount);
}

TEST(BookWindowResume, OpensAtTheSavedSpreadAndKeepsEveryPageReached)
{
    BookFixture book(kBook);
    keepPlace(2, false);
    frmPlay &w = book.open(1280, keeper());
    ASSERT_TRUE(waitUntil([&] { return !w.resumePending(); }, 5000));
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(spreadPixel(w, 600, 10), kBook[1].colour);
    EXPECT_EQ(w.currentTemplate(), w.sample(6));
    EXPECT_TRUE(w.sample(6)->isVisible());
    EXPECT_EQ(w.sample(6)->page()->text(), "2");
    EXPECT_FALSE(w.picLeftBorder()->isVisible());
    EXPECT_EQ(int(w.List1().size()), w.sample(6)->mp3_number())
        << "the page's narration is ready";
    EXPECT_EQ(w.autoPlay(), 0);
    EXPECT_EQ(w.progress().writes(), 0) << "opening where it was left writes nothing";

    // One write per page reached.
    w.R2L();
    EXPECT_EQ(keptPlace(), (book::BookPlace{3, kPageCount, false}));
    w.L2R();
    w.L2R();
    EXPECT_EQ(keptPlace(), (book::BookPlace{1, kPageCount, false}));
    EXPECT_EQ(w.progress().writes(), 3);
    // The first-page button still goes to the front cover.
    QTest::mouseClick(w.Image4(), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kFrontCover);
    EXPECT_EQ(keptPlace(), (book::BookPlace{0, kPageCount, false}));

    // Read to the back cover: the next opening starts at the front cover.
    QTest::mouseClick(w.Image3(), Qt::LeftButton);
    EXPECT_EQ(keptPlace(), (book::BookPlace{4, kPageCount, false}));
    EXPECT_EQ(keeper().startPage(), 0);
}

TEST(BookWindowResume, AutoPlayThatWasOnGoesOnAtTheSavedSpread)
{
    BookFixture book(kBook);
    keepPlace(1, true);
    frmPlay &w = book.open(1280, keeper());
    ASSERT_TRUE(waitUntil([&] { return !w.resumePending(); }, 5000));
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.autoPlay(), 1);
    EXPECT_TRUE(w.mm_checkbox1()->isChecked());
    EXPECT_EQ(w.mm_checkbox1()->caption(), QStringLiteral("自动播放: 开"));

    // Switched off: kept off, in one write.
    QTest::mouseClick(w.mm_checkbox1(), Qt::LeftButton, {}, QPoint(10, 8));
    EXPECT_EQ(w.autoPlay(), 0);
    ASSERT_TRUE(keptPlace());
    EXPECT_FALSE(keptPlace()->autoPlay);
    EXPECT_EQ(keptPlace()->page, 1);
}

TEST(BookWindowResume, FrontCoverShowsUntilTheSavedSpreadIsUnpacked)
{
    ASSERT_TRUE(installExtractor());
    BookFixture book(withoutSecondArchive());
    keepPlace(2, false);
    frmPlay &w = book.open(1280, keeper());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.resumePending());
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kFrontCover);

    // The archive arrives; the extraction pass unpacks it and the spread shows.
    TestPage arrived = kBook[1];
    arrived.where = TestPage::Archived;
    book.writePage(arrived);
    ASSERT_TRUE(waitUntil([&] { return !w.resumePending(); }, 10000));
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(spreadPixel(w, 600, 10), kBook[1].colour);
    EXPECT_TRUE(w.sample(6)->isVisible());
}

TEST(BookWindowResume, TurnBeforeTheSavedSpreadArrivesWins)
{
    ASSERT_TRUE(installExtractor());
    BookFixture book(withoutSecondArchive());
    keepPlace(2, false);
    frmPlay &w = book.open(1280, keeper());
    w.R2L();
    EXPECT_FALSE(w.resumePending());
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(keptPlace(), (book::BookPlace{1, kPageCount, false}));

    TestPage arrived = kBook[1];
    arrived.where = TestPage::Archived;
    book.writePage(arrived);
    ASSERT_TRUE(waitUntil(
        [] { return QFileInfo::exists(Store::current().temp() + "/p02/1.gif"); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.currentPage(), 1);
}

TEST(BookWindowResume, NoProgressFileMeansTheFrontCoverAndNothingWritten)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_FALSE(w.resumePending());
    w.R2L();
    EXPECT_EQ(w.progress().writes(), 0);
    EXPECT_FALSE(QFileInfo::exists(Store::current().root() + "/progress"));
}

} // namespace
} // namespace tv::test
