// The offline shelf window: books in a temporary drive root, each as a download leaves it (page
// archives in res, enciphered covers in pic, the kept content list), read in the real book
// window with the real extractor while the reference servers log every request.
#include "platform/screen_layout.h"
#include "platform/store.h"
#include "player/book/frm_play.h"
#include "player/book/reading_progress.h"
#include "player/content/page_templates.h"
#include "player/shelf/frm_shelf.h"
#include "player/shelf/shelf_files.h"
#include "player/shelf/shelf_tile.h"
#include "tests/player/book/book_fixture.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tv::test {
namespace {

using shelf::frmShelf;

// A book as a download leaves it: pages (archive base name, template) in res, both covers
// enciphered in pic, the content list kept.
void storeBook(int index, const QList<std::pair<QString, int>> &pages, QRgb cover)
{
    const Store store = Store::current();
    QString list;
    for (const auto &[res, templateNumber] : pages) {
        ArchiveFiles files;
        QTemporaryDir dir;
        // Each page picture gets an opaque colour from a hash of its archive name, so the pages of
        // a book differ from one another.
        ASSERT_TRUE(encipher(png(BookFixture::pagePicture(0xff000000 | uint(qHash(res)))),
                             dir.filePath("1.gif")));
        files.append({"1.gif", readFile(dir.filePath("1.gif"))});
        // templates::mp3Number gives the number of sound files a page of that template needs. Each
        // one gets a distinct enciphered sound.
        for (int k = 1; k <= templates::mp3Number(templateNumber); ++k) {
            const QString mp3 = dir.filePath(QString::number(k) + ".mp3");
            ASSERT_TRUE(encipher(BookFixture::sound(BookFixture::kSoundMs, 300 + 100 * k), mp3));
            files.append({QString::number(k) + ".mp3", readFile(mp3)});
        }
        // The archive is named after res and placed in the store's res folder, where the shelf
        // looks for it.
        ASSERT_TRUE(writePageArchive(store.res() + "/" + res + ".tovi", files));
        // Builds the content list in the same form the catalog keeps: archive name, template
        // number and a third field.
        list += res + ".tovi||" + QString::number(templateNumber) + "||x;";
    }
    // Both covers, "m" and "d", are the same enciphered picture.
    ASSERT_TRUE(encipher(png(BookFixture::pagePicture(cover)),
                         store.pic() + "/" + QString::number(index) + "m.gif"));
    ASSERT_TRUE(encipher(png(BookFixture::pagePicture(cover)),
                         store.pic() + "/" + QString::number(index) + "d.gif"));
    // The list is kept only after every file exists, so the book is whole when the shelf reads the
    // store.
    ASSERT_TRUE(shelf::keepContentList(store.root(), index, list));
}

// Runs look once on the book window as soon as it shows, then closes it with its close button.
class BookWindowWatcher
{
public:
    // m_seen makes each window count once. The timer is stopped while look runs, because look may
    // spin the event loop through waitUntil and the timer would otherwise fire again inside it.
    explicit BookWindowWatcher(std::function<void(frmPlay &)> look) : m_look(std::move(look))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *book = qobject_cast<frmPlay *>(widget);
                if (!book || !book->isVisible() || m_seen.contains(book))
                    continue;
                m_seen.append(book);
                m_timer.stop();
                m_look(*book);
                // Closes the book the way its own close button does. Polling then resumes for any
                // later window.
                book->closeBook();
                m_timer.start(20);
            }
        });
        m_timer.start(20);
    }
    // The number of distinct book windows seen so far.
    int shown() const { return int(m_seen.size()); }

private:
    std::function<void(frmPlay &)> m_look;
    QTimer m_timer;
    // QPointer turns a deleted window's entry into null instead of a dangling pointer, so the
    // contains check stays valid.
    QList<QPointer<frmPlay>> m_seen;
};

// Answers the next question box with button.
class QuestionAnswerer
{
public:
    // A question box runs its own event loop, and the 20 ms timer fires inside it. The first
    // visible box that has the button is answered.
    explicit QuestionAnswerer(QMessageBox::StandardButton button)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->isVisible() && box->button(button)) {
                    // The text is read before the click closes the box.
                    m_text = box->text();
                    box->button(button)->click();
                    // Stops after one answer, so a later box is left for the next answerer.
                    m_timer.stop();
                }
            }
        });
        m_timer.start(20);
    }
    QString text() const { return m_text; }

private:
    QTimer m_timer;
    QString m_text;
};

class ShelfWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_env.server() && m_env.server()->isRunning());
        ASSERT_TRUE(m_store.createFolders());
        ASSERT_TRUE(m_store.createScratch());
        ASSERT_TRUE(installExtractor());
        // Book 3 has three archives with templates 1, 2 and 1. Book 7 has one archive and a kept
        // title.
        storeBook(3, {{"a01", 1}, {"a02", 2}, {"a03", 1}}, 0xffc03030);
        storeBook(7, {{"b01", 1}}, 0xff3030c0);
        ASSERT_TRUE(shelf::keepTitle(m_store.root(), 7, QStringLiteral("小熊")));
        // Book 5 lacks an archive; book 9's kept list is damaged: neither is on the shelf.
        storeBook(5, {{"c01", 1}, {"c02", 1}}, 0xff30c030);
        // Removing one archive leaves book 5 incomplete.
        QFile::remove(m_store.res() + "/c02.tovi");
        ASSERT_TRUE(writeBytes(shelf::listFile(m_store.root(), 9), randomBytes(100, 9)));
    }

    void show()
    {
        // refill reads the store again before showing, so the files planted in SetUp are picked
        // up.
        m_shelf.refill();
        m_shelf.show();
        m_shelf.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_shelf));
    }

    int focused() const
    {
        // The tile holding the application's focus, or -1 if the focus is not on a tile.
        return int(m_shelf.tiles().indexOf(qobject_cast<shelf::ShelfTile *>(QApplication::focusWidget())));
    }

    // The tile the window gives its focus to, whether or not the window system has made the
    // window active again (with no window manager here, that may come late after another
    // window closed); -1 for none.
    int windowFocus() const
    {
        // Asks the window rather than the application, so the answer does not depend on the window
        // being active.
        return int(m_shelf.tiles().indexOf(qobject_cast<shelf::ShelfTile *>(m_shelf.focusWidget())));
    }

    PlayerEnvironment m_env;
    LinkRecorder m_link;
    const Store m_store = Store::current();
    frmShelf m_shelf;
};

TEST_F(ShelfWindow, ShowsEachWholeBookWithCoverTitleAndSizeAndTheFirstHasTheFocus)
{
    show();
    ASSERT_EQ(m_shelf.tiles().size(), 2);
    // Only books 3 and 7 are whole. They appear in order of index.
    EXPECT_EQ(m_shelf.books().at(0).index, 3);
    EXPECT_EQ(m_shelf.books().at(1).index, 7);
    for (const shelf::ShelfTile *tile : m_shelf.tiles()) {
        EXPECT_TRUE(tile->hasCover());
        EXPECT_EQ(tile->visibleRegion().boundingRect(), tile->rect()) << "shown whole";
        EXPECT_TRUE(tile->sizeLabel().endsWith("KB")) << qPrintable(tile->sizeLabel());
    }
    // A book with no kept title is shown as "第 3 本", built from its index.
    EXPECT_EQ(m_shelf.tiles().at(0)->title(), QStringLiteral("第 3 本"));
    EXPECT_EQ(m_shelf.tiles().at(1)->title(), QStringLiteral("小熊")) << "the catalog's title";
    EXPECT_FALSE(m_shelf.emptyNote()->isVisible());
    // The window takes the geometry screenLayout computes for the primary screen with 650.
    EXPECT_EQ(m_shelf.geometry(), screenLayout(primaryScreenSize(), 650).window);
    EXPECT_EQ(focused(), 0);
}

TEST_F(ShelfWindow, ArrowsMoveTheFocusAndReturnReadsTheBookWithoutAnyServer)
{
    show();
    struct Step { Qt::Key key; int focus; };
    // Right on the last tile and Left on the first leave the focus where it is. Up from tile 1
    // does not move the focus either.
    for (const Step &step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Left, 0},
                             Step{Qt::Key_Left, 0}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Up, 1},
                             Step{Qt::Key_Left, 0}}) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(focused(), step.focus) << step.key;
    }
    // Counts the requests so far, so any request made while reading would show up as a difference.
    const qsizetype requestsBefore = m_env.server()->requests().size();
    int pageAfterTurn = -1;
    BookWindowWatcher watcher([&](frmPlay &book) {
        // Book 3 opens at its first page and has five pages, the same count the click test's table
        // uses.
        EXPECT_EQ(book.pageCount(), 5);
        EXPECT_EQ(book.currentPage(), 0);
        // R2L turns to the next page, which is 1.
        book.R2L();
        pageAfterTurn = book.currentPage();
        // Waits until the real extractor has unpacked the second archive into temp.
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(m_store.temp() + "/a02/1.gif"); }));
    });
    // The checks right after this assume the book has opened and closed before keyClick returns.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(watcher.shown(), 1);
    EXPECT_EQ(pageAfterTurn, 1);
    EXPECT_EQ(m_env.server()->requests().size(), requestsBefore) << "offline reading asks no server";
    EXPECT_TRUE(m_shelf.isVisible());
    EXPECT_EQ(m_shelf.tiles().size(), 2);
    // The covers are decoded again after the book closes, as the message says.
    EXPECT_TRUE(m_shelf.tiles().at(0)->hasCover()) << "covers decoded again after the book";
    EXPECT_EQ(windowFocus(), 0) << "the keys come back to the book";
}

TEST_F(ShelfWindow, AClickOpensTheBookWhereTheLastUserLeftIt)
{
    // Table: who last logged in here, and where book 3 (five pages) opens.
    struct Case { const char *what; QString lastUser; int page; };
    // Only reader1 has a stored place for book 3: page 2 of 5.
    const Case cases[] = {
        {"nobody yet: the cover", QString(), 0},
        {"the last user's place", "reader1", 2},
        {"another user's place is not theirs", "reader2", 0},
    };
    book::ReadingProgress progress;
    ASSERT_TRUE(progress.setPlace(3, {2, 5, false}));
    // The place is written to reader1's own progress file, which the shelf reads back for the last
    // user.
    ASSERT_TRUE(progress.write(*book::progressFile(m_store.root(), "reader1")));
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The last-user file is removed before each case, so the "nobody yet" case starts without
        // one.
        QFile::remove(shelf::shelfFolder(m_store.root()) + "/last_user");
        if (!c.lastUser.isEmpty()) {
            ASSERT_TRUE(shelf::recordLastUser(m_store.root(), c.lastUser));
        }
        int shownPage = -1;
        BookWindowWatcher watcher([&](frmPlay &book) {
            // The place is applied after the window shows, so the page is read only once
            // resumePending is false.
            EXPECT_TRUE(waitUntil([&] { return !book.resumePending(); }));
            shownPage = book.currentPage();
            // The book must not take on the shelf's window colour.
            EXPECT_NE(book.palette().color(QPalette::Window), QColor(0xfff8e7))
                << "the shelf's colours stay the shelf's";
        });
        QTest::mouseClick(m_shelf.tiles().at(0), Qt::LeftButton);
        EXPECT_EQ(watcher.shown(), 1);
        EXPECT_EQ(shownPage, c.page);
    }
}

TEST_F(ShelfWindow, DeletingABookAsksFirstThenRemovesItsFilesOnly)
{
    show();
    const QString passDll = m_store.root() + "/pass.dll";
    // The file lives in the store root but belongs to no book, so it must survive every deletion.
    ASSERT_TRUE(QFileInfo::exists(passDll));
    {
        // Answering No must remove nothing. The question names the book by its shown title.
        QuestionAnswerer no(QMessageBox::No);
        QTest::keyClick(m_shelf.tiles().at(0), Qt::Key_Delete);
        EXPECT_TRUE(no.text().contains(QStringLiteral("第 3 本")));
    }
    EXPECT_EQ(m_shelf.tiles().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(m_store.res() + "/a01.tovi"));
    {
        QuestionAnswerer yes(QMessageBox::Yes);
        // The delete button asks the same question as the Delete key.
        m_shelf.deleteButtons().at(0)->click();
    }
    ASSERT_EQ(m_shelf.tiles().size(), 1);
    EXPECT_EQ(m_shelf.books().at(0).index, 7);
    // The focus moves to the book that remains.
    EXPECT_EQ(windowFocus(), 0);
    // Book 3 loses its archives, both covers, the decoded cover in scratch, and its kept list.
    for (const QString &gone : {m_store.res() + "/a01.tovi", m_store.res() + "/a03.tovi",
                                m_store.pic() + "/3m.gif", m_store.pic() + "/3d.gif",
                                m_store.scratch() + "/3m.gif", shelf::listFile(m_store.root(), 3)})
        EXPECT_FALSE(QFileInfo::exists(gone)) << qPrintable(gone);
    // Book 7's files stay. So does c01.tovi: book 5 is not on the shelf, and deleting book 3 must
    // not touch its files.
    for (const QString &kept : {m_store.res() + "/b01.tovi", m_store.pic() + "/7m.gif",
                                m_store.res() + "/c01.tovi", shelf::listFile(m_store.root(), 7),
                                shelf::titleFile(m_store.root(), 7),
                                passDll})
        EXPECT_TRUE(QFileInfo::exists(kept)) << qPrintable(kept);
    {
        QuestionAnswerer yes(QMessageBox::Yes);
        QTest::keyClick(m_shelf.tiles().at(0), Qt::Key_Delete);
    }
    // With no book left, the shelf shows its empty note.
    EXPECT_TRUE(m_shelf.tiles().isEmpty());
    EXPECT_TRUE(m_shelf.emptyNote()->isVisible());
}

} // namespace
} // namespace tv::test
