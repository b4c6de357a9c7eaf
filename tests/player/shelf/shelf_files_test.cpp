// The files the offline shelf keeps while online: the content list of each opened book and the
// user who last logged in, read back from real files whatever they hold; and the catalog's
// opening and login that write them.
#include "browser/browser.h"
#include "platform/store.h"
#include "player/catalog/catalog_entry.h"
#include "player/catalog/frm_main.h"
#include "player/shelf/shelf_files.h"
#include "tests/player/catalog/book_store.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tv::test {
namespace {

// The content list most tests below expect back. It has two entries, each made of an archive name,
// a template number and a third field, joined by "||" and ended by ";".
constexpr auto kList = "p01.tovi||3||x;p02.tovi||1||y;";

// Creates the parent folders first, so a file can be planted where the shelf looks even before the
// shelf has made its folder. Returns true only when every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One row of the read-back table: the label for SCOPED_TRACE, the bytes to plant, and whether
// keptContentList must accept them.
struct ListCase
{
    const char *what;
    // The file's whole content when present.
    std::optional<QByteArray> bytes; // none: no file at all
    // Whether keptContentList must succeed and yield kList.
    bool kept;
};

TEST(ShelfFiles, AKeptListIsReadBackOnlyWhenWhole)
{
    // A whole file is a header line, the list on one line, and an "end" line. Each refused case
    // below breaks exactly one part of that shape.
    const QByteArray good = QByteArray("toviread shelf list 1\n") + kList + "\nend\n";
    // Some cases worked through: "truncated" drops the last 3 bytes, so the file ends in "\ne"
    // instead of "\nend\n". "past the bound" repeats a 15-byte entry 20000 times, giving a
    // 300000-byte list line.
    const ListCase cases[] = {
        {"missing", std::nullopt, false},
        {"empty", QByteArray(), false},
        {"whole", good, true},
        {"truncated", good.left(good.size() - 3), false},
        {"foreign bytes", randomBytes(300, 22), false},
        {"another version", QByteArray("toviread shelf list 2\n") + kList + "\nend\n", false},
        {"two lines", QByteArray("toviread shelf list 1\n") + kList + "\n" + kList + "\nend\n",
         false},
        {"an entry with two fields", "toviread shelf list 1\np01.tovi||3;\nend\n", false},
        {"a name leaving its folder", "toviread shelf list 1\n../p01.tovi||3||x;\nend\n", false},
        {"no pages", "toviread shelf list 1\n\nend\n", false},
        {"not UTF-8", "toviread shelf list 1\np\xff\xfe.tovi||3||x;\nend\n", false},
        {"past the bound", QByteArray("toviread shelf list 1\n")
                               + QByteArray("p01.tovi||3||x;").repeated(20000) + "\nend\n",
         false},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own temporary root, so a file planted for one case is never seen by
        // the next.
        QTemporaryDir root;
        if (c.bytes) {
            ASSERT_TRUE(writeFile(shelf::listFile(root.path(), 12), *c.bytes));
        }
        // A file that is damaged in any way must give an error, never a partial list.
        const Result<QString> list = shelf::keptContentList(root.path(), 12);
        EXPECT_EQ(bool(list), c.kept);
        if (list) {
            EXPECT_EQ(*list, kList);
        }
    }
}

TEST(ShelfFiles, KeepingAListReplacesItInAPrivateFolderAndRefusesWhatCannotBeRead)
{
    QTemporaryDir root;
    // The first list is kept only so that the second call has something to replace.
    ASSERT_TRUE(shelf::keepContentList(root.path(), 12, "old.tovi||1||x;"));
    ASSERT_TRUE(shelf::keepContentList(root.path(), 12, kList));
    // Reading back kList alone shows that the old entry was replaced, not appended to.
    EXPECT_EQ(*shelf::keptContentList(root.path(), 12), kList);
    // 0x0077 covers the group and other bits of Qt's permission flags, so any of them being set
    // fails the check.
    EXPECT_EQ(QFileInfo(shelf::shelfFolder(root.path())).permissions() & 0x0077, 0)
        << "only the owner may read the shelf folder";
    // The expected values show how the list is split: one ShelfPage per entry, holding the archive
    // name, the name without ".tovi", and that name with ":" and the template number.
    const auto pages = shelf::shelfPages(kList);
    ASSERT_TRUE(pages);
    EXPECT_EQ(*pages, (QList<shelf::ShelfPage>{{"p01.tovi", "p01", "p01:3"},
                                               {"p02.tovi", "p02", "p02:1"}}));

    // Every pair here is refused. Index 101 and index -1 are refused even though index 12 is
    // accepted. "a||b;" has only two fields. The last list holds a line break, which the one-line
    // file cannot hold.
    for (const auto &[index, list] : {std::pair{101, QString(kList)}, std::pair{-1, QString(kList)},
                                      std::pair{3, QString("a||b;")},
                                      std::pair{3, QString("a.tovi||1||x;\nb")}}) {
        EXPECT_FALSE(shelf::keepContentList(root.path(), index, list)) << index << qPrintable(list);
    }
    // Index 3 was only ever given refused lists, so its file must not exist: a refusal writes
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(shelf::listFile(root.path(), 3)));
    // The title is stored trimmed, as the read-back just below shows.
    ASSERT_TRUE(shelf::keepTitle(root.path(), 12, QStringLiteral(" 小兔子找朋友 ")));
    EXPECT_EQ(shelf::keptTitle(root.path(), 12), QStringLiteral("小兔子找朋友"));
    // The refused titles are: empty, blank (empty once trimmed), one holding a line break, and one
    // of 61 characters.
    for (const QString &refused : {QString(), QString("  "), QString("a\nb"), QString(61, 'x')})
        EXPECT_FALSE(shelf::keepTitle(root.path(), 12, refused)) << qPrintable(refused);
    // Refusals leave the title kept before them untouched.
    EXPECT_EQ(shelf::keptTitle(root.path(), 12), QStringLiteral("小兔子找朋友"));
    // Damaged title files for book 13: random bytes, a 600-character title line, and an empty
    // title line. Each reads back as an empty string rather than as an error.
    for (const QByteArray &damaged :
         {randomBytes(100, 3), QByteArray("toviread shelf title 1\n") + QByteArray(600, 'x') + "\nend\n",
          QByteArray("toviread shelf title 1\n\nend\n")}) {
        ASSERT_TRUE(writeFile(shelf::titleFile(root.path(), 13), damaged));
        EXPECT_EQ(shelf::keptTitle(root.path(), 13), QString());
    }
    // forgetBook clears both files of book 12, its list and its title.
    shelf::forgetBook(root.path(), 12);
    EXPECT_FALSE(shelf::keptContentList(root.path(), 12));
    EXPECT_EQ(shelf::keptTitle(root.path(), 12), QString());
}

TEST(ShelfFiles, TheLastUserIsReadBackOnlyWhenWhole)
{
    QTemporaryDir root;
    // With no file yet, lastUser gives an empty string rather than failing.
    EXPECT_EQ(shelf::lastUser(root.path()), QString()) << "nobody yet";
    ASSERT_TRUE(shelf::recordLastUser(root.path(), "first"));
    // The second record replaces the first.
    ASSERT_TRUE(shelf::recordLastUser(root.path(), QStringLiteral("小明")));
    EXPECT_EQ(shelf::lastUser(root.path()), QStringLiteral("小明"));
    // Refused names are empty, multi-line, or 300 characters long. The next check shows that each
    // refusal leaves the stored user unchanged.
    for (const QString &refused : {QString(), QString("a\nb"), QString(300, 'x')})
        EXPECT_FALSE(shelf::recordLastUser(root.path(), refused));
    EXPECT_EQ(shelf::lastUser(root.path()), QStringLiteral("小明"));

    // The last user's file sits directly in the shelf folder under this name. The damaged cases
    // overwrite it in place.
    const QString file = shelf::shelfFolder(root.path()) + "/last_user";
    // Damaged files: empty, random bytes, a header with no "end" line, and a name line of 300
    // characters.
    for (const QByteArray &damaged :
         {QByteArray(), randomBytes(200, 7), QByteArray("toviread last user 1\nab"),
          QByteArray("toviread last user 1\n") + QByteArray(300, 'x') + "\nend\n"}) {
        ASSERT_TRUE(writeFile(file, damaged));
        EXPECT_EQ(shelf::lastUser(root.path()), QString());
    }
}

// Closes every book window as soon as it shows.
class BookWindowCloser
{
public:
    // Polls every 20 ms instead of waiting on a signal, so any book window the catalog opens is
    // closed whenever it happens to appear.
    BookWindowCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                // Matches by class name through the meta-object system. Hidden windows are left
                // alone.
                if (widget->inherits("tv::frmPlay") && widget->isVisible())
                    widget->close();
            }
        });
        m_timer.start(20);
    }

private:
    // The timer lives exactly as long as the closer. Once the closer leaves its block, book
    // windows are no longer closed.
    QTimer m_timer;
};

TEST(ShelfFiles, OpeningABookKeepsItsListAndALoginItsUser)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server() && env.server()->isRunning());
    LinkRecorder link;
    const Store store = Store::current();
    ASSERT_TRUE(store.createFolders());
    ASSERT_TRUE(store.createScratch());
    ASSERT_TRUE(installExtractor());
    // The server's lists use CRLF and one entry per line, yet book 12 must be kept as kList on one
    // line. Book 13's entry has only two fields, which keepContentList refuses.
    ASSERT_TRUE(env.data().write("client/content/12.txt", "p01.tovi||3||x;\r\np02.tovi||1||y;\r\n"));
    ASSERT_TRUE(env.data().write("client/content/13.txt", "p01.tovi||3;\r\n"));
    {
        BookWindowCloser closer;
        frmMain catalog;
        // A catalog page naming book 12 by its link's text, book 13 by its picture's only.
        QSignalSpy loaded(catalog.WebBrowser1(), &QWebEngineView::loadFinished);
        // Book 12's title must come from its link text, trimmed of spaces. Book 13's title must
        // come from the image's alt text, since that link has no text.
        catalog.WebBrowser1()->setHtml(QStringLiteral(
            "<a href='#' onclick=\"vb(&quot;vb:Operate('1','a.mp3')&quot;)\">第一</a>"
            "<a href='#' onclick=\"vb(&quot;vb:Operate('12','a.mp3')&quot;)\"><span> 小兔子 </span></a>"
            "<a href='#' onclick=\"vb(&quot;vb:Operate('13','a.mp3')&quot;)\"><img alt='小熊'></a>"));
        ASSERT_TRUE(loaded.wait(10000));
        catalog.Operate("12", "hello.mp3");
        catalog.Operate("13", "hello.mp3");
        // Waits on book 13, the last one opened. Leaving the block then destroys the catalog and
        // the closer.
        EXPECT_TRUE(waitUntil([&] { return !shelf::keptTitle(store.root(), 13).isEmpty(); }));
    }
    EXPECT_EQ(shelf::keptTitle(store.root(), 12), QStringLiteral("小兔子"));
    EXPECT_EQ(shelf::keptTitle(store.root(), 13), QStringLiteral("小熊"));
    EXPECT_EQ(*shelf::keptContentList(store.root(), 12), kList);
    // The title of book 13 was still kept, even though its list was refused.
    EXPECT_FALSE(QFileInfo::exists(shelf::listFile(store.root(), 13)))
        << "a list the opening refuses is not kept";

    std::unique_ptr<frmMain> catalog;
    // A login through the catalog must record its user name as the last user.
    enterCatalog(catalog, "reader1", "pw");
    EXPECT_EQ(shelf::lastUser(store.root()), "reader1");
}

} // namespace
} // namespace tv::test
