// Opening a book with the page command Operate: the catalog window against the reference
// servers with the demo library, the real extractor and a recording launcher link.
#include "controls/download/bkdlcontrol.h"
#include "browser/browser.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/book/frm_play.h"
#include "player/book/reading_progress.h"
#include "player/catalog/frm_main.h"
#include "player/session/content_list.h"
#include "player/session/navigate_post.h"
#include "player/session/program_values.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using tv::Store;
using namespace tv::test;

// Closes every book window as soon as it shows, after letting the test look at the opening.
class BookWindowCloser
{
public:
    // The timer starts in the constructor, so the closer watches from its creation until it is
    // destroyed, checking every top-level widget at each tick.
    explicit BookWindowCloser(std::function<void()> look = {}) : m_look(std::move(look))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *book = qobject_cast<tv::frmPlay *>(widget);
                // m_closing skips a window already handled, so each book window is counted and
                // looked at once even if it is still visible on a later tick.
                if (!book || !book->isVisible() || m_closing.contains(book))
                    continue;
                m_closing.append(book);
                ++m_shown;
                // m_look runs before close, while the window still shows, so the test sees the
                // state of the opening.
                if (m_look)
                    m_look();
                book->close();
            }
        });
        // Ticks fire only while an event loop runs, as it does while the tests below wait inside
        // Operate.
        m_timer.start(20);
    }
    int shown() const { return m_shown; }

private:
    std::function<void()> m_look;
    QTimer m_timer;
    // A QPointer turns null when its window is deleted, so a later window at the same address is
    // not mistaken for a handled one.
    QList<QPointer<tv::frmPlay>> m_closing;
    int m_shown = 0;
};

class Operate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_env.data().error().isEmpty()) << qPrintable(m_env.data().error());
        ASSERT_TRUE(m_env.server() && m_env.server()->isRunning());
        ASSERT_TRUE(m_store.createFolders());
        ASSERT_TRUE(m_store.createScratch());
        ASSERT_TRUE(installExtractor());
    }

    // Requests of book index's content list so far.
    int listRequests(int index) const
    {
        int count = 0;
        // Counts only requests to the content-list page whose query is exactly "index=N", so
        // "index=14" never counts for book 1.
        for (const LoggedRequest &r : m_env.server()->requests())
            count += r.path.endsWith("update_content/getContent1.jsp")
                && r.query == QStringLiteral("index=%1").arg(index);
        return count;
    }

    bool serve(const QString &relative, const QByteArray &content)
    {
        return m_env.data().write(relative, content);
    }

    QString scratch(const QString &name) const { return m_store.scratch() + '/' + name; }
    QString temp(const QString &name) const { return m_store.temp() + '/' + name; }

    PlayerEnvironment m_env;
    LinkRecorder m_link;
    const Store m_store = Store::current();
    // Declared last, so the window is built after the environment and the link recorder and
    // destroyed before them.
    tv::frmMain m_window;
};

TEST_F(Operate, PageTableHoldsBothCoversAndOnePagePerEntry)
{
    // The entries end in \r\n. The content list kept for the opening has these removed, as the
    // expectation below shows.
    ASSERT_TRUE(serve("client/content/12.txt", "p01.tovi||3||x;\r\np02.tovi||1||y;\r\n"));
    QStringList list1;
    QStringList list2;
    BookWindowCloser closer([&] {
        list1 = m_window.List1();
        list2 = m_window.List2();
    });
    m_window.Operate("12", "hello.mp3");

    EXPECT_EQ(closer.shown(), 1);
    // The table has "1:1" at both ends and, between them, one "name:number" item per entry, the
    // name being the archive name without ".tovi". list2 holds the front cover, each page's 1.gif
    // in temp, then the back cover.
    EXPECT_EQ(list1, (QStringList{"1:1", "p01:3", "p02:1", "1:1"}));
    EXPECT_EQ(list2, (QStringList{scratch("12m.gif"), temp("p01/1.gif"), temp("p02/1.gif"),
                                  scratch("12d.gif")}));
    EXPECT_EQ(tv::programValues().currentContentList, "p01.tovi||3||x;p02.tovi||1||y;");
    const QStringList commands = m_link.commands();
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands.at(0), "stopDownload@0@@");
    EXPECT_EQ(commands.at(1), "downloadRes@@p01.tovi||3||x;p02.tovi||1||y;@");
    EXPECT_EQ(m_window.WindowsMediaPlayer1()->url(), m_store.sound() + "/download.mp3")
        << "the missing archives played the prompt after the page's sound";
}

TEST_F(Operate, EntryWithTwoSubFieldsDoesNotOpenTheBook)
{
    // An entry with two sub-fields ends the opening after stopDownload, with no book window and no
    // archive request.
    ASSERT_TRUE(serve("client/content/13.txt", "p01.tovi||3;"));
    BookWindowCloser closer;
    m_window.Operate("13", "hello.mp3");
    EXPECT_EQ(closer.shown(), 0);
    EXPECT_EQ(m_link.commands(), QStringList{"stopDownload@0@@"});
    EXPECT_EQ(m_env.server()->requestsFor("/download/res/p01.tovi"), 0);
}

TEST_F(Operate, ContentListIsAskedOnceButAnEmptyAnswerAgain)
{
    BookWindowCloser closer;
    m_window.Operate("1", "hello.mp3");
    m_window.Operate("1", "hello.mp3");
    EXPECT_EQ(closer.shown(), 2);
    // A non-empty list is fetched once and then reused. An empty answer is not kept, so book 14 is
    // asked again at each opening until it has content, and after that only once more.
    EXPECT_EQ(listRequests(1), 1);

    m_window.Operate("14", "hello.mp3"); // no such book yet: an empty answer
    m_window.Operate("14", "hello.mp3");
    EXPECT_EQ(listRequests(14), 2);
    EXPECT_EQ(closer.shown(), 2);

    // Book 14 gets book 2's content list, so its openings now succeed.
    ASSERT_TRUE(serve("client/content/14.txt",
                      readFile(m_env.data().path() + "/client/content/2.txt")));
    m_window.Operate("14", "hello.mp3");
    m_window.Operate("14", "hello.mp3");
    EXPECT_EQ(listRequests(14), 3);
    EXPECT_EQ(closer.shown(), 4);
}

TEST_F(Operate, CoversAreFetchedWhenMissingAndDecodedAtEveryOpening)
{
    QList<bool> decoded;
    BookWindowCloser closer([&] {
        decoded.append(QImage(scratch("1m.gif")).size() == QSize(932, 579)
                       && QImage(scratch("1d.gif")).size() == QSize(932, 579));
    });
    m_window.Operate("1", "book1.mp3");
    // Removing the scratch copies makes the second opening decode the covers again. The server
    // still sees one request per cover, and the store's pic folder keeps the fetched front cover.
    QFile::remove(scratch("1m.gif"));
    QFile::remove(scratch("1d.gif"));
    m_window.Operate("1", "book1.mp3");

    EXPECT_EQ(decoded, (QList<bool>{true, true}));
    EXPECT_EQ(m_env.server()->requestsFor("/images/cover_image/1m.gif"), 1);
    EXPECT_EQ(m_env.server()->requestsFor("/images/cover_image/1d.gif"), 1);
    EXPECT_TRUE(QFileInfo(m_store.pic() + "/1m.gif").isFile());
}

TEST_F(Operate, CoverThatCannotBeFetchedLeavesNoFileAndTheBookOpens)
{
    // Only the back cover fails, with status 500; the front one is fetched as usual.
    ASSERT_TRUE(m_env.server()->setFault("images/cover_image/2d.gif", "status:500"));
    bool frontThere = false;
    // backThere starts true and frontThere false, so a look that never ran fails both checks
    // below.
    bool backThere = true;
    BookWindowCloser closer([&] {
        frontThere = QFileInfo::exists(scratch("2m.gif"));
        backThere = QFileInfo::exists(scratch("2d.gif"));
    });
    m_window.Operate("2", "book2.mp3");
    EXPECT_EQ(closer.shown(), 1);
    EXPECT_TRUE(frontThere);
    EXPECT_FALSE(backThere);
    EXPECT_FALSE(QFileInfo::exists(m_store.pic() + "/2d.gif"));
}

TEST_F(Operate, IndexThatIsNoWholeNumberEndsAfterTheSound)
{
    BookWindowCloser closer;
    // None of these is a whole number as written: letters, a fraction, an empty string, a leading
    // blank, an exponent and a path. Each opening ends after the sound plays.
    for (const QString index : {"abc", "12.5", "", " 1", "1e1", "../1"}) {
        m_window.Operate(index, "hello.mp3");
        EXPECT_EQ(m_window.WindowsMediaPlayer1()->url(), m_store.sound() + "/hello.mp3");
    }
    EXPECT_EQ(closer.shown(), 0);
    EXPECT_TRUE(m_link.commands().isEmpty());
    for (const LoggedRequest &r : m_env.server()->requests())
        EXPECT_EQ(r.path, "/download/sound/hello.mp3");
}

TEST_F(Operate, IndexOutsideTheCatalogFetchesCoversAndStopsTheLauncherOnly)
{
    BookWindowCloser closer;
    // An opening that ended at a malformed second entry leaves a part of its page table.
    ASSERT_TRUE(serve("client/content/13.txt", "p01.tovi||3||x;p02.tovi||1;"));
    m_window.Operate("13", "hello.mp3");
    ASSERT_EQ(m_window.List1(), (QStringList{"1:1", "p01:3"}));
    // 500 lies outside the catalog. Both its covers are requested and the launcher gets a second
    // stopDownload, but no list is asked for, and the table left by book 13 is emptied.
    m_window.Operate("500", "hello.mp3");
    EXPECT_EQ(closer.shown(), 0);
    EXPECT_EQ(m_env.server()->requestsFor("/images/cover_image/500m.gif"), 1);
    EXPECT_EQ(m_env.server()->requestsFor("/images/cover_image/500d.gif"), 1);
    EXPECT_EQ(m_link.commands(), (QStringList{"stopDownload@0@@", "stopDownload@0@@"}));
    EXPECT_EQ(listRequests(500), 0);
    EXPECT_TRUE(m_window.List1().isEmpty());
}

TEST_F(Operate, HostileContentListsWriteNothingOutsideTheStoreAndDoNotOpen)
{
    // Targets the hostile names would reach, so only the name check keeps them shut.
    ASSERT_TRUE(serve("download/x.tovi", "not for the store"));
    ASSERT_TRUE(writePageArchive(m_store.root() + "/x.tovi", {{"1.gif", "escaped"}}));
    ASSERT_TRUE(QFile::copy(m_env.data().path() + "/download/sound/hello.mp3",
                            m_store.sound() + "/hello.mp3"));
    // The lists hold a name that climbs out of res, names with either slash, an empty entry
    // between two good ones, and a name that is only the extension.
    const QString lists[] = {
        "../x.tovi||1||a;",
        "a/b.tovi||1||a;",
        "a\\b.tovi||1||a;",
        "b1p01.tovi||1||a;;b1p02.tovi||2||b;",
        ".tovi||1||a;",
    };
    BookWindowCloser closer;
    // Each list gets its own index from 30 upward, so no content list kept from an earlier opening
    // is reused.
    int index = 30;
    for (const QString &list : lists) {
        const QStringList before = filesBelow(m_env.drive());
        ASSERT_TRUE(serve(QStringLiteral("client/content/%1.txt").arg(index), list.toUtf8()));
        m_window.Operate(QString::number(index++), "hello.mp3");
        EXPECT_EQ(filesBelow(m_env.drive()), before) << qPrintable(list);
    }
    EXPECT_EQ(closer.shown(), 0);
    for (const LoggedRequest &r : m_env.server()->requests())
        EXPECT_FALSE(r.path.contains("download/res")) << qPrintable(r.path);
    for (const QString &command : m_link.commands())
        EXPECT_EQ(command, "stopDownload@0@@");
}

TEST_F(Operate, BookMadeByThePackToolOpensWithEveryPageIntact)
{
    // Book 7 has three pages with templates "3", "7" and "2", holding 3, 1 and 5 sounds. The pack
    // tool writes it into the server's data.
    const HandMadeBook book("7", {{"3", 3}, {"7", 1}, {"2", 5}});
    const PackRun run = pack({"book", book.path(), m_env.data().path()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);

    QStringList list1;
    BookWindowCloser closer([&] { list1 = m_window.List1(); });
    m_window.Operate("7", "hello.mp3");
    ASSERT_EQ(closer.shown(), 1);
    EXPECT_EQ(list1, (QStringList{"1:1", "b7p01:3", "b7p02:7", "b7p03:2", "1:1"}));

    // The job unpacked the first two pages; a pass of the extractor does the rest.
    m_window.extractor().isStop = false;
    // isStop is cleared so the pass may start the extractor. unRARList visits the entries after
    // the first, so together with the job's own unpacking every page gets unpacked.
    QTimer timer;
    m_window.extractor().unRARList(tv::programValues().currentContentList, &timer);
    const int sounds[] = {3, 1, 5};
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(checkPageFolder(temp(QStringLiteral("b7p0%1").arg(page + 1)), page, sounds[page]),
                  QString());
}

TEST_F(Operate, OpeningStartedDuringAnotherTakesOverAndTheFirstShowsNoWindow)
{
    // Book 1's first archive arrives slowly; meanwhile the catalog page opens book 2.
    ASSERT_TRUE(m_env.server()->setFault("download/res/b1p01.tovi", "delay:800"));
    QList<QStringList> tables;
    BookWindowCloser closer([&] { tables.append(m_window.List1()); });
    // Book 2's opening starts 300 ms in, while book 1's first archive is still delayed. Only book
    // 2's window shows, and the launcher is handed a single downloadRes.
    QTimer::singleShot(300, [this] { m_window.Operate("2", "book2.mp3"); });
    m_window.Operate("1", "book1.mp3");

    const QStringList book2{"1:1", "b2p01:6", "b2p02:7", "b2p03:8", "b2p04:9", "1:1"};
    EXPECT_EQ(tables, QList<QStringList>{book2}) << "one book window, book 2's";
    EXPECT_EQ(m_window.List1(), book2);
    // The kept list is book 2's list file with its line breaks removed.
    EXPECT_EQ(tv::programValues().currentContentList,
              tv::removeLineBreaks(
                  QString::fromUtf8(readFile(m_env.data().path() + "/client/content/2.txt"))));
    QStringList handedOver;
    for (const QString &command : m_link.commands()) {
        if (command.startsWith("downloadRes@@"))
            handedOver.append(command);
    }
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_TRUE(handedOver.first().startsWith("downloadRes@@b2p01.tovi"));
}

TEST_F(Operate, LibraryShelfOfTheDemoOpensTheBookItsCoverNames)
{
    bool loaded = false;
    QObject::connect(m_window.WebBrowser1(), &QWebEngineView::loadFinished,
                     [&](bool ok) { loaded = ok; });
    m_window.load();
    m_window.show();
    // Logs in as the demo user with a POST. The page loaded afterwards is the shelf whose covers
    // are counted below.
    tv::navigatePost(*m_window.WebBrowser1(),
                     m_env.server()->clientBase()
                         + "/register.jsp?keynumber=demo&pass=tovi2026&clientType=0",
                     "agentType=toviread");
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
    // Three covers, each a picture of its own inside the page.
    std::optional<QVariant> covers;
    // naturalWidth above 0 counts only the images that actually decoded.
    m_window.WebBrowser1()->page()->runJavaScript(
        "Array.from(document.querySelectorAll('.book img')).filter(i => i.naturalWidth > 0).length",
        [&](const QVariant &v) { covers = v; });
    ASSERT_TRUE(waitUntil([&] { return covers.has_value(); }, 5000));
    EXPECT_EQ(covers->toInt(), 3);
    QTest::qWait(300);
    m_window.WebBrowser1()->grab().save(artifactsDir() + "/demo-catalog.png");

    // While the first page arrives, the download bar shows over the page.
    ASSERT_TRUE(m_env.server()->setFault("download/res/b2p01.tovi", "delay:1500"));
    bool barShown = false;
    // At 1000 ms, still within the 1500 ms delay on the first archive, the download bar should be
    // visible.
    QTimer::singleShot(1000, [&] {
        barShown = m_window.bkDLControl2()->isVisible();
        m_window.grab().save(artifactsDir() + "/demo-catalog-opening.png");
    });
    QStringList list1;
    BookWindowCloser closer([&] { list1 = m_window.List1(); });
    // Clicks the second book on the shelf, which the expected table below shows to be book 2.
    m_window.WebBrowser1()->page()->runJavaScript("document.querySelectorAll('.book')[1].click()");
    ASSERT_TRUE(waitUntil([&] { return closer.shown() == 1; }, 20000));
    EXPECT_EQ(list1, (QStringList{"1:1", "b2p01:6", "b2p02:7", "b2p03:8", "b2p04:9", "1:1"}));
    EXPECT_EQ(m_env.server()->requestsFor("/download/sound/book2.mp3"), 1) << "its spoken title";
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(m_window.bkDLControl2()->isVisible());
}

// Where the user left a book: its spread and the next are fetched and unpacked first, and the
// book window opens at that spread; nobody logged in keeps nothing.
TEST_F(Operate, BookReopensAtTheSpreadItsUserLeftItAt)
{
    tv::programValues().userId = "demo";
    const tv::Result<QString> file = tv::book::progressFile(m_store.root(), "demo");
    ASSERT_TRUE(file);
    tv::book::ReadingProgress progress;
    // Demo book 1: five spreads b1p01 to b1p05 between its covers.
    ASSERT_TRUE(progress.setPlace(1, {4, 7, false}));
    ASSERT_TRUE(progress.write(*file));

    int page = -1;
    bool wasUnpacked = false;
    bool looked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *book = qobject_cast<tv::frmPlay *>(widget);
            // The window is read only once resumePending is false, that is, after it has gone to
            // the saved spread.
            if (looked || !book || !book->isVisible() || book->resumePending())
                continue;
            looked = true;
            page = book->currentPage();
            wasUnpacked = QFileInfo(temp("b1p04/1.gif")).isFile()
                && QFileInfo(temp("b1p05/1.gif")).isFile();
            // R2L moves one spread on before the close, so the place saved for book 1 becomes 5.
            book->R2L();
            book->close();
        }
    });
    poll.start(20);
    m_window.Operate("1", "book1.mp3");
    poll.stop();

    EXPECT_EQ(page, 4);
    EXPECT_TRUE(wasUnpacked);
    QStringList archives;
    for (const LoggedRequest &r : m_env.server()->requests()) {
        if (r.path.startsWith("/download/res/") && r.path.endsWith(".tovi"))
            archives.append(r.path.mid(14));
    }
    EXPECT_EQ(archives, (QStringList{"b1p04.tovi", "b1p05.tovi", "b1p01.tovi", "b1p02.tovi",
                                     "b1p03.tovi"}))
        << "the saved spread and the next first, then the first three as always";
    EXPECT_EQ(tv::book::ReadingProgress::read(*file).place(1),
              (tv::book::BookPlace{5, 7, false}));

    // Another user's progress is not this one's; nobody logged in starts at the cover.
    for (const QString user : {"other", ""}) {
        tv::programValues().userId = user;
        EXPECT_EQ(tv::frmMain::progressOf(1, 7).startPage(), 0) << qPrintable(user);
    }
    tv::programValues().userId = "demo";
    EXPECT_EQ(tv::frmMain::progressOf(1, 7).startPage(), 5);
}

} // namespace
