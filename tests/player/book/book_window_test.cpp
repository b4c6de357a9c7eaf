// The book window over a real catalog window, with a book in a temporary drive root: layout,
// page turns, covers, templates, close and minimise. Narration with sound is in
// narration_test.cpp.
#include "controls/download/bkdlcontrol.h"
#include "controls/image_control.h"
#include "controls/mm_checkbox.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/book/book_area.h"
#include "player/book/page_template.h"
#include "player/book/volume_file.h"
#include "player/content/archive_extractor.h"
#include "player/session/program_values.h"
#include "tests/player/book/book_fixture.h"
#include "tests/player/catalog/book_store.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

const QList<TestPage> &kBook = kThreePageBook;

// The colour the book area shows at a point of the page spread.
QRgb spreadPixel(frmPlay &w, int x, int y)
{
    return w.Picture2()->surface().pixel(20 + x, w.y0() + y);
}

bool noTemplateShown(frmPlay &w)
{
    for (int n = 1; n <= 9; ++n) {
        if (w.sample(n)->isVisible())
            return false;
    }
    return true;
}

TEST(BookWindowLayout, PageOriginTiesToEvenAndTheSpreadLandsOnScreen)
{
    struct Case { int width; int x0; };
    const Case cases[] = {{1280, 174}, {1281, 174}, {1283, 176}, {1000, 34}};
    BookFixture book(kBook);
    frmPlay &w = book.open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        w.resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.x0(), c.x0);
        EXPECT_EQ(w.y0(), 252);
        EXPECT_EQ(w.Picture2()->pos(), QPoint(c.x0 - 19, -80));
        EXPECT_EQ(w.Picture2()->mapTo(&w, QPoint(20, w.y0())), QPoint(c.x0 + 1, 172));
        EXPECT_EQ(w.Picture3()->mapTo(&w, QPoint(0, 0)), QPoint(c.width - 41, 2));
        EXPECT_EQ(w.bkDLControl1()->pos(), QPoint(c.width - 133, 44));
        EXPECT_GT(w.picToolsBar()->width(), c.width);
        // The front cover fills the page opening.
        EXPECT_EQ(spreadPixel(w, 0, 0), BookFixture::kFrontCover);
        EXPECT_EQ(spreadPixel(w, 931, 578), BookFixture::kFrontCover);
    }
    EXPECT_TRUE(w.picLeftBorder()->isVisible());
    EXPECT_FALSE(w.picRigthBorder()->isVisible());
    // The key holder is the window's focus widget (the window itself may not be the active one
    // while other tests show windows on the same display).
    EXPECT_EQ(w.focusWidget(), w.txtCallKeyUp());
}

TEST(BookWindowTurns, NextAndPreviousThroughTheBook)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    w.R2L();
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(spreadPixel(w, 600, 10), kBook[0].colour);
    EXPECT_EQ(w.page1()->text(), "1");
    ASSERT_NE(w.currentTemplate(), nullptr);
    EXPECT_EQ(w.currentTemplate(), w.sample(1));
    EXPECT_TRUE(w.sample(1)->isVisible());
    EXPECT_EQ(w.sample(1)->geometry(), QRect(w.x0() + 1, w.y0() - 80, 932, 578));
    EXPECT_EQ(w.sample(1)->page()->text(), "1");
    EXPECT_FALSE(w.picLeftBorder()->isVisible());
    EXPECT_EQ(w.pic1().pixel(600, 10), kBook[0].colour);
    EXPECT_EQ(w.Pic2().pixel(600, 10), kBook[0].colour);

    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Right);
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(w.currentTemplate(), w.sample(6));
    EXPECT_FALSE(w.sample(1)->isVisible());
    QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Left);
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(spreadPixel(w, 600, 10), kBook[0].colour);
}

TEST(BookWindowTurns, BackToTheFrontCoverShowsTheBorderAndNoTemplate)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    w.R2L();
    ShowWatcher border(w.picLeftBorder());
    w.L2R();
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_TRUE(border.shown);
    EXPECT_TRUE(w.picLeftBorder()->isVisible());
    EXPECT_FALSE(w.page1()->isVisible());
    EXPECT_TRUE(noTemplateShown(w));
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kFrontCover);
}

TEST(BookWindowTurns, CoversStopTheTurnsButStillResetNarration)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();

    // First page on the front cover: only the page number goes.
    w.page1()->show();
    QTest::mouseClick(w.Image4(), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_FALSE(w.page1()->isVisible());
    w.L2R();
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kFrontCover);

    // Last page: the turn to the back cover.
    QTest::mouseClick(w.Image3(), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 4);
    EXPECT_TRUE(w.picRigthBorder()->isVisible());
    EXPECT_FALSE(w.picLeftBorder()->isVisible());
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kBackCover);
    EXPECT_TRUE(noTemplateShown(w));
    // The back cover's queue names files of page "1" that do not exist.
    EXPECT_EQ(w.List1().size(), 3);

    // On the back cover: the next page and the last page change nothing but narration.
    w.R2L();
    EXPECT_EQ(w.currentPage(), 4);
    EXPECT_TRUE(w.List1().isEmpty());
    EXPECT_EQ(w.narrationCounter(), 0);
    EXPECT_FALSE(w.page1()->isVisible());
    QTest::mouseClick(w.Image3(), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 4);
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kBackCover);

    // First page from the back cover: the turn to the front cover.
    QTest::mouseClick(w.Image4(), Qt::LeftButton);
    EXPECT_EQ(w.currentPage(), 0);
    EXPECT_FALSE(w.picRigthBorder()->isVisible());
    EXPECT_EQ(spreadPixel(w, 600, 10), BookFixture::kFrontCover);
}

// A key pressed while a turn animates starts a second turn inside the first; the first then
// draws its remaining frames from the buffers as the second left them.
TEST(BookWindowTurns, TurnStartedDuringATurnRunsInsideIt)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    PaintCounter frames(w.Picture2());
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pressed && frames.count >= 5) {
            pressed = true;
            QTest::keyClick(w.txtCallKeyUp(), Qt::Key_Right);
        }
    });
    poll.start(1);
    w.R2L();
    poll.stop();
    ASSERT_TRUE(pressed);
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(spreadPixel(w, 600, 10), kBook[1].colour);
    EXPECT_EQ(w.currentTemplate(), w.sample(6));
    EXPECT_TRUE(w.sample(6)->isVisible());
    EXPECT_FALSE(w.sample(1)->isVisible());
}

TEST(BookWindowTurns, PageThatCannotBeFetchedStillAnimatesAndMoves)
{
    BookFixture book({{"gone", 3, 0xff808080, TestPage::Missing}, {"p02", 1, 0xffc03030}});
    frmPlay &w = book.open();
    PaintCounter frames(w.Picture2());
    w.R2L();
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_GT(frames.count, 5);
    EXPECT_FALSE(w.bkDLControl1()->isVisible());
    // No picture was decoded for the page: the page opening shows the frame's empty paper.
    EXPECT_EQ(spreadPixel(w, 600, 10), w.Picture2()->background().pixel(620, w.y0() + 10));
    EXPECT_FALSE(QFileInfo::exists(Store::current().temp() + "/gone"));
    w.R2L();
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(spreadPixel(w, 600, 10), 0xffc03030);
}

// The decoded copy is one file for all pages: a page that cannot be shown after one that was
// shows the empty paper, not the page before under its own number.
TEST(BookWindowTurns, PageThatCannotBeFetchedAfterAGoodOneShowsNoPicture)
{
    BookFixture book({{"p01", 1, 0xffc03030}, {"gone", 3, 0xff808080, TestPage::Missing},
                      {"p03", 2, 0xff40c040}});
    frmPlay &w = book.open();
    w.R2L();
    EXPECT_EQ(spreadPixel(w, 600, 10), 0xffc03030);
    w.R2L();
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(spreadPixel(w, 600, 10), w.Picture2()->background().pixel(620, w.y0() + 10));
    // Back to the good page, and on past the faulty one.
    w.L2R();
    EXPECT_EQ(spreadPixel(w, 600, 10), 0xffc03030);
    w.R2L();
    w.R2L();
    EXPECT_EQ(w.currentPage(), 3);
    EXPECT_EQ(spreadPixel(w, 600, 10), 0xff40c040);
}

TEST(BookWindowTurns, ArchiveInTheStoreIsUnpackedOnTheTurn)
{
    BookFixture book({{"arc", 7, 0xff9040c0, TestPage::Archived}});
    frmPlay &w = book.open();
    w.Timer3()->stop(); // the turn itself must unpack it
    w.R2L();
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_TRUE(QFileInfo::exists(Store::current().temp() + "/arc/1.gif"));
    EXPECT_EQ(spreadPixel(w, 600, 10), 0xff9040c0);
    EXPECT_TRUE(QFileInfo::exists(Store::current().scratch() + "/1.mp3"));
}

TEST(BookWindowTurns, DecodedCopiesAndTheirFoldersAreForTheirOwnerAlone)
{
    BookFixture book({{"arc", 7, 0xff9040c0, TestPage::Archived}});
    frmPlay &w = book.open();
    w.Timer3()->stop(); // the turn itself unpacks and decodes the page
    w.R2L();
    ASSERT_EQ(w.currentPage(), 1);
    const Store store = Store::current();
    const QString copies[] = {store.scratch() + "/1.gif", store.scratch() + "/1.mp3",
                              store.temp() + "/arc/1.gif", store.temp() + "/arc/1.mp3"};
    for (const QString &file : copies)
        EXPECT_EQ(fileMode(file), 0600) << qPrintable(file);
    for (const QString &folder : {store.scratch(), store.temp(), store.temp() + "/arc"})
        EXPECT_EQ(fileMode(folder), 0700) << qPrintable(folder);
}

TEST(BookWindowTurns, ExtractionPassUnpacksWhileTheWindowIsOpen)
{
    BookFixture book({{"p01", 1, 0xffc03030}, {"later", 2, 0xff40c040, TestPage::Archived}});
    book.open();
    const QString unpacked = Store::current().temp() + "/later/1.gif";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(unpacked); }));
}

TEST(BookWindowTemplates, HotSpotCountsFollowTheTable)
{
    MediaPlayer player;
    const int expected[] = {3, 5, 3, 3, 2, 5, 1, 2, 2};
    for (int n = 1; n <= 9; ++n) {
        book::PageTemplate page(n, player, nullptr);
        EXPECT_EQ(page.mp3_number(), expected[n - 1]) << n;
    }
}

TEST(BookWindowTemplates, ClickPlaysItsFileAndOutlinesOnlyItsShape)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    w.R2L();
    book::PageTemplate *page = w.sample(1);
    ASSERT_TRUE(page->isVisible());
    QTest::mouseClick(page->Label1(0), Qt::LeftButton);
    QTest::mouseClick(page->Label1(2), Qt::LeftButton);
    EXPECT_EQ(w.WindowsMediaPlayer1()->url(), Store::current().scratch() + "/3.mp3");
    EXPECT_FALSE(page->shape(0)->isVisible());
    EXPECT_FALSE(page->shape(1)->isVisible());
    EXPECT_TRUE(page->shape(2)->isVisible());
    // The key holder is the window's focus widget (the window itself may not be the active one
    // while other tests show windows on the same display).
    EXPECT_EQ(w.focusWidget(), w.txtCallKeyUp());
}

TEST(BookWindowTemplates, MovingBetweenHotSpotsLeavesOneOutline)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    w.R2L();
    w.R2L();
    book::PageTemplate *page = w.sample(6);
    ASSERT_TRUE(page->isVisible());
    // Moves go through the window, as the desktop delivers them: the screen's pointer is
    // shared with the windows of other tests, which may lie over this one.
    QWindow *window = w.windowHandle();
    ASSERT_TRUE(window);
    const auto moveOnto = [&](QWidget *label) {
        QTest::mouseMove(window, label->mapTo(&w, QPoint(20, 20)));
    };
    QTest::mouseMove(window, QPoint(1, 1));
    moveOnto(page->Label1(0));
    EXPECT_TRUE(waitUntil([&] { return page->shape(0)->isVisible(); }, 3000));
    moveOnto(page->Label1(1));
    EXPECT_TRUE(waitUntil([&] { return page->shape(1)->isVisible(); }, 3000));
    for (int i = 0; i < page->mp3_number(); ++i)
        EXPECT_EQ(page->shape(i)->isVisible(), i == 1) << i;
    // Moving alone plays nothing.
    EXPECT_TRUE(w.WindowsMediaPlayer1()->url().isEmpty());
}

TEST(BookWindowTemplates, EdgeStripsTurnThePages)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    w.R2L();
    EXPECT_EQ(w.sample(1)->Image1()->geometry(), QRect(902, 0, 25, 578));
    EXPECT_EQ(w.sample(1)->Image2()->geometry(), QRect(0, 0, 30, 578));
    QTest::mouseClick(w.sample(1)->Image1(), Qt::LeftButton, {}, QPoint(12, 300));
    EXPECT_EQ(w.currentPage(), 2);
    QTest::mouseClick(w.sample(6)->Image2(), Qt::LeftButton, {}, QPoint(15, 300));
    EXPECT_EQ(w.currentPage(), 1);
}

TEST(BookWindowClose, EmptiesTheScratchFolderKeepsTheVolumeAndTellsTheLauncher)
{
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        BookFixture book(kBook);
        frmPlay &w = book.open();
        if (turned) {
            w.R2L();
            // Auto-play waiting for its next narration: closing ends its pacing too.
            QTest::mouseClick(w.mm_checkbox1(), Qt::LeftButton, {}, QPoint(10, 8));
            ASSERT_TRUE(w.Timer2()->isActive());
        }
        w.volumeControl()->setValue(35);
        QTest::mouseClick(w.imgCloseMove(), Qt::LeftButton);
        EXPECT_TRUE(w.isUnloaded());
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(book.catalog().extractor().isStop);
        EXPECT_EQ(w.autoPlay(), 0);
        EXPECT_FALSE(w.Timer1()->isActive());
        EXPECT_FALSE(w.Timer2()->isActive());
        EXPECT_FALSE(w.Timer3()->isActive());
        EXPECT_TRUE(w.WindowsMediaPlayer1()->url().isEmpty());
        EXPECT_TRUE(QDir(Store::current().scratch()).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(readFile(Store::current().root() + "/vol.txt").trimmed(), "35");
        EXPECT_TRUE(book.link().commands().contains("stopDownload@1@@"));
    }
}

TEST(BookWindowVolume, VolumeFileCases)
{
    struct Case { const char *name; std::optional<QByteArray> content; int volume; };
    const Case cases[] = {
        {"missing", std::nullopt, 50}, {"zero", "0\r\n", 50}, {"35", "35\r\n", 35},
        {"empty", "", 50},            {"blanks", "  70 \n", 70}, {"not a number", "loud", 50},
        {"half rounds to even", "40.5", 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookFixture book(kBook);
        const QString path = Store::current().root() + "/vol.txt";
        QFile::remove(path);
        if (c.content) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        EXPECT_EQ(book::readVolume(path), c.volume);
        frmPlay &w = book.open();
        EXPECT_EQ(w.WindowsMediaPlayer1()->volume(), c.volume);
        EXPECT_EQ(w.volumeControl()->value(), c.volume);
    }
}

TEST(BookWindowMinimise, LeavesTheStateAndComesBackWithTheCatalog)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    book.catalog().show();
    w.R2L();
    w.raise();
    QTest::mouseClick(w.mm_checkbox1(), Qt::LeftButton, {}, QPoint(10, 8));
    ASSERT_EQ(w.autoPlay(), 1);
    const bool timer1 = w.Timer1()->isActive();
    const bool timer2 = w.Timer2()->isActive();
    const bool timer3 = w.Timer3()->isActive();

    QTest::mouseClick(w.imgMinMove(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(book.catalog().isVisible());
    EXPECT_EQ(programValues().minimizedChild, &w);
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.autoPlay(), 1);
    EXPECT_EQ(w.Timer1()->isActive(), timer1);
    EXPECT_EQ(w.Timer2()->isActive(), timer2);
    EXPECT_EQ(w.Timer3()->isActive(), timer3);

    // Restoring the catalog shows the book window again, modally, until it is closed.
    bool shownAgain = false;
    QTimer::singleShot(300, [&] {
        shownAgain = w.isVisible();
        w.closeBook();
    });
    book.catalog().showNormal();
    EXPECT_TRUE(waitUntil([&] { return w.isUnloaded(); }, 5000));
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(programValues().minimizedChild, nullptr);
}

TEST(BookWindowScreenshots, CoverContentPageAndTurn)
{
    BookFixture book(kBook);
    frmPlay &w = book.open();
    const QString dir = artifactsDir() + "/book";
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + "/front_cover.png"));

    // A frame in the middle of the turn, grabbed from inside the turn's delays.
    PaintCounter frames(w.Picture2());
    bool grabbed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!grabbed && frames.count >= 12) {
            grabbed = w.grab().save(dir + "/page_turn.png");
        }
    });
    poll.start(1);
    w.R2L();
    poll.stop();
    EXPECT_TRUE(grabbed);

    QTest::mouseClick(w.sample(1)->Label1(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.grab().save(dir + "/content_page.png"));
}

} // namespace
} // namespace tv::test

namespace tv::test {
namespace {

// The whole road: Operate on a demo book against the reference servers, the book window shown
// modally over the catalog window, a page fetched on demand, and the close button back to the
// catalog window.
TEST(BookWindowWiring, OperateShowsTheBookAndClosingReturnsToTheCatalog)
{
    PlayerEnvironment env;
    LinkRecorder link;
    const Store store = Store::current();
    ASSERT_TRUE(store.createFolders());
    ASSERT_TRUE(store.createScratch());
    ASSERT_TRUE(installExtractor());
    frmMain catalog;

    struct Seen
    {
        bool shown = false;
        bool frontCover = false;
        int lastPage = -1;
        bool fetchedOnDemand = false;
        bool downloadHiddenAfter = false;
        bool pictureDecoded = false;
    } seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *w = qobject_cast<frmPlay *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || seen.shown)
            return;
        seen.shown = true;
        poll.stop();
        seen.frontCover = w->currentPage() == 0 && !w->pic1().isNull();
        // The launcher of this test fetches nothing, so the last content page is fetched by
        // the book window itself when the reader reaches it.
        ShowWatcher download(w->bkDLControl1());
        for (int page = 1; page < w->pageCount() - 1; ++page)
            QTest::keyClick(w->txtCallKeyUp(), Qt::Key_Right);
        seen.lastPage = w->currentPage();
        seen.fetchedOnDemand = download.shown;
        seen.downloadHiddenAfter = !w->bkDLControl1()->isVisible();
        const QRgb paper = w->Picture2()->background().pixel(486, w->y0() + 289);
        seen.pictureDecoded = !w->Pic2().isNull() && w->Pic2().pixel(466, 289) != paper;
        QTest::mouseClick(w->imgCloseMove(), Qt::LeftButton);
    });
    poll.start(20);
    catalog.Operate("1", "book1.mp3");

    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.frontCover);
    EXPECT_EQ(seen.lastPage, catalog.List2().size() - 2);
    EXPECT_TRUE(seen.fetchedOnDemand);
    EXPECT_TRUE(seen.downloadHiddenAfter);
    EXPECT_TRUE(seen.pictureDecoded);
    EXPECT_TRUE(link.commands().contains("stopDownload@1@@"));
    EXPECT_TRUE(QFileInfo::exists(store.root() + "/vol.txt"));
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<frmPlay *>(widget), nullptr) << "the book window is destroyed";
}

} // namespace
} // namespace tv::test
