// The progress file of the book window: where each book was left, per user, read back from
// real files in a temporary folder, whatever they hold.
#include "player/book/progress_keeper.h"
#include "player/book/reading_progress.h"
#include "tests/player/book/book_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

namespace tv::test {
namespace {

using book::BookPlace;
using book::ReadingProgress;

// First line of every file written; the read cases put it before their lines, so each case differs
// from a good file only in the fault it names.
constexpr auto kHeader = "toviread reading progress 1\n";

// What a file holds, and where book 12 (seven pages: covers and five spreads) opens then.
struct FileCase
{
    const char *what;
    std::optional<QByteArray> bytes; // none: no file at all
    int page;                        // resumePage(12, 7)
    bool autoPlay;                   // resumeAutoPlay(12, 7)
};

// Every faulty file must give page 0 without auto-play, the same as no file at all, even where
// book 12's own line is well formed, as in "a book twice". Each case removes and rewrites the one
// file, so no case reads what the case before left.
TEST(ReadingProgressFile, WhatAFileHoldsDecidesWhereTheBookOpens)
{
    // Book 3 is at page 1 of 4 without auto-play, and book 12 at page 3 of 7 with it. Cutting 9
    // bytes leaves the last book line as "12 3", cutting 4 drops "end\n", and cutting 2 leaves
    // "en".
    const QByteArray good = QByteArray(kHeader) + "3 1 4 0\n12 3 7 1\nend\n";
    // The back cover (page 6 of 7) and a changed page count both reopen at 0, and 99999999999 is
    // past what an int holds.
    const FileCase cases[] = {
        {"missing", std::nullopt, 0, false},
        {"empty", QByteArray(), 0, false},
        {"whole", good, 3, true},
        {"truncated inside a line", good.left(good.size() - 9), 0, false},
        {"truncated before its end line", good.left(good.size() - 4), 0, false},
        {"truncated inside its end line", good.left(good.size() - 2), 0, false},
        {"foreign bytes", randomBytes(300, 22), 0, false},
        {"foreign text", "12 3 7 1\n", 0, false},
        {"another version", "toviread reading progress 2\n12 3 7 1\nend\n", 0, false},
        {"CR LF line ends", "toviread reading progress 1\r\n12 3 7 1\r\nend\r\n", 0, false},
        {"a field too many", QByteArray(kHeader) + "12 3 7 1 1\nend\n", 0, false},
        {"a sign", QByteArray(kHeader) + "12 +3 7 1\nend\n", 0, false},
        {"a negative page", QByteArray(kHeader) + "12 -3 7 1\nend\n", 0, false},
        {"auto-play neither 0 nor 1", QByteArray(kHeader) + "12 3 7 2\nend\n", 0, false},
        {"a book twice", QByteArray(kHeader) + "12 3 7 1\n12 2 7 0\nend\n", 0, false},
        {"a book index past 100", QByteArray(kHeader) + "101 3 7 1\nend\n", 0, false},
        {"an index past the book's end", QByteArray(kHeader) + "12 7 7 1\nend\n", 0, false},
        {"a huge number", QByteArray(kHeader) + "12 99999999999 7 1\nend\n", 0, false},
        {"the back cover", QByteArray(kHeader) + "12 6 7 1\nend\n", 0, false},
        {"the front cover", QByteArray(kHeader) + "12 0 7 1\nend\n", 0, false},
        {"page count changed: fewer pages", QByteArray(kHeader) + "12 3 6 1\nend\n", 0, false},
        {"page count changed: more pages", QByteArray(kHeader) + "12 3 9 0\nend\n", 0, false},
        {"another book only", QByteArray(kHeader) + "11 3 7 1\nend\n", 0, false},
        {"too large", QByteArray(kHeader) + QByteArray(9000, '\n') + "12 3 7 1\nend\n", 0, false},
    };
    QTemporaryDir dir;
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("user.txt");
        QFile::remove(path);
        if (c.bytes) {
            ASSERT_TRUE(writeBytes(path, *c.bytes));
        }
        const ReadingProgress progress = ReadingProgress::read(path);
        // Both queries take the page count the book has now; a place kept for another number of
        // pages gives 0 and false.
        EXPECT_EQ(progress.resumePage(12, 7), c.page);
        EXPECT_EQ(progress.resumeAutoPlay(12, 7), c.autoPlay);
    }
}

TEST(ReadingProgressFile, RoundTripKeepsEveryBookInOneLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("progress/user.txt"); // its folder made on writing
    ReadingProgress progress;
    ASSERT_TRUE(progress.setPlace(12, {3, 7, true}));
    ASSERT_TRUE(progress.setPlace(0, {1, 4, false}));
    ASSERT_TRUE(progress.setPlace(12, {4, 7, false})); // replaces
    ASSERT_TRUE(progress.write(path));
    // Lines come out in ascending book index whatever the order of setPlace, and book 12's second
    // place replaced its first instead of adding a line.
    EXPECT_EQ(readFile(path), QByteArray(kHeader) + "0 1 4 0\n12 4 7 0\nend\n");
    // What is read back equals what was written, so nothing is lost or added on the way through
    // the file.
    EXPECT_EQ(ReadingProgress::read(path), progress);
    EXPECT_EQ(ReadingProgress::read(path).place(12), (BookPlace{4, 7, false}));
    EXPECT_FALSE(ReadingProgress::read(path).place(5).has_value());
    EXPECT_EQ(QDir(dir.filePath("progress")).entryList(QDir::Files), QStringList{"user.txt"})
        << "no temporary file left beside it";
    // Every group and other bit must be clear on the folder that write made.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFileInfo(dir.filePath("progress")).permissions() & others)
        << "the folder is its owner's alone";
}

TEST(ReadingProgressFile, EveryBookIndexFitsAndNothingMore)
{
    ReadingProgress progress;
    // Fills every book index with a long line, for the size check below.
    for (int book = 0; book < book::kBookIndexes; ++book)
        ASSERT_TRUE(progress.setPlace(book, {9999, 10000, true}));
    // Indexes outside 0 to 100 are refused.
    EXPECT_FALSE(progress.setPlace(101, {1, 4, false}));
    EXPECT_FALSE(progress.setPlace(-1, {1, 4, false}));
    // Places that do not fit their book are refused too.
    EXPECT_FALSE(progress.setPlace(1, {4, 4, false}));
    // A page must lie below the page count, and a count of 1 is refused even for page 0.
    EXPECT_FALSE(progress.setPlace(1, {-1, 4, false}));
    EXPECT_FALSE(progress.setPlace(1, {0, 1, false}));

    // The largest file there can be still reads back.
    const QByteArray bytes = progress.serialized();
    // 103 lines: the header, one per book index 0 to 100, and "end".
    EXPECT_EQ(bytes.count('\n'), 103);
    EXPECT_LE(bytes.size(), ReadingProgress::kMaxFileBytes);
    // parse takes the bytes directly; on refusal, error() gives the reason printed with the
    // failure.
    const Result<ReadingProgress> back = ReadingProgress::parse(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, progress);
}

// Every id, whether a folder name, a separator, NUL, a line break or 300 wide characters, must map
// to a file directly in /store/progress.
TEST(ReadingProgressFile, UserIdsNeverNameAnotherPath)
{
    const QString ids[] = {"demo", "../../etc/passwd", "a/b", "a\\b", "..", ".", "x\n",
                           QString(QChar(0)) + "z", QString(300, u'长'), "孩子"};
    QStringList names;
    for (const QString &id : ids) {
        SCOPED_TRACE(qPrintable(id));
        const Result<QString> file = book::progressFile("/store", id);
        ASSERT_TRUE(file) << file.error();
        const QFileInfo info(*file);
        EXPECT_EQ(info.path(), "/store/progress");
        // The name is 64 lowercase hex digits and ".txt", so no character of the id reaches the
        // path.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.txt$").match(info.fileName()).hasMatch());
        names.append(info.fileName());
    }
    names.removeDuplicates();
    // Ten ids give ten names, so distinct users never share a file.
    EXPECT_EQ(names.size(), qsizetype(std::size(ids))) << "one file per user";
    // An empty id gives an error, not a path.
    EXPECT_FALSE(book::progressFile("/store", "")) << "nobody logged in: nothing kept";
}

TEST(ReadingProgressKeeper, WritesOncePerChangeAndOnlyWithAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("progress/u.txt");
    {
        book::ProgressKeeper keeper(path, 12, 7);
        EXPECT_EQ(keeper.startPage(), 0);
        keeper.pageShown(0); // where it opened: nothing to write
        EXPECT_EQ(keeper.writes(), 0);
        keeper.pageShown(2);
        keeper.pageShown(2);
        keeper.autoPlaySet(true);
        keeper.autoPlaySet(true);
        keeper.pageShown(3);
        // pageShown(2) writes and its repeat does not, autoPlaySet(true) writes once, and
        // pageShown(3) writes: three in all.
        EXPECT_EQ(keeper.writes(), 3);
    }
    // Another book of the same user is added beside it.
    book::ProgressKeeper other(path, 4, 5);
    other.pageShown(1);
    // Book 4's write kept book 12's line, so its place 3 with auto-play still comes back.
    const book::ProgressKeeper again(path, 12, 7);
    EXPECT_EQ(again.startPage(), 3);
    EXPECT_TRUE(again.startAutoPlay());
    EXPECT_EQ(ReadingProgress::read(path).place(4), (BookPlace{1, 5, false}));

    // Read to the back cover: the next opening starts at the front cover.
    book::ProgressKeeper toEnd(path, 12, 7);
    // Page 6 is the last of 7, the back cover.
    toEnd.pageShown(6);
    EXPECT_EQ(book::ProgressKeeper(path, 12, 7).startPage(), 0);

    // Without a file nothing is written anywhere.
    book::ProgressKeeper none;
    none.pageShown(3);
    none.autoPlaySet(true);
    EXPECT_EQ(none.writes(), 0);
    EXPECT_EQ(none.startPage(), 0);
}

} // namespace
} // namespace tv::test
