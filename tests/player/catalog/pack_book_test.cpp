// toviread-pack book: a book folder made by hand becomes what the servers serve, or nothing at
// all with one line saying why.
#include "player/session/content_list.h"
#include "tests/player/catalog/book_store.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace tv::test;

// Each case packs a hand-made book into an empty data folder. The run must exit with 1, name the
// reason on stderr, mention "toviread-pack" exactly once, and leave the data folder empty.
TEST(PackBook, RefusalsWriteNothingAndSayWhyInOneLine)
{
    // One refusal: the book folder's index, each page as a template and a sound count, and a
    // phrase the error line must contain.
    struct Case
    {
        QString index;
        QList<HandMadeBook::PageSpec> pages;
        QString said; // part of the line
    };
    // Refused are templates 0, 10 and "x", the indices 101, -1 and "../7", and a template 2 page
    // with only 3 sounds where 5 are needed. In that last case page 1 (template 7, 1 sound) is
    // valid, so an empty data folder shows nothing is written before every page passes.
    const Case cases[] = {
        {"7", {{"3", 3}, {"0", 3}}, "template 0"},
        {"7", {{"10", 3}}, "template 10"},
        {"7", {{"x", 3}}, "template x"},
        {"101", {{"3", 3}}, "book index 101"},
        {"-1", {{"3", 3}}, "book index -1"},
        {"../7", {{"3", 3}}, "book index ../7"},
        {"7", {{"7", 1}, {"2", 3}}, "template 2 needs 5 sound files"},
    };
    for (const Case &c : cases) {
        const HandMadeBook book(c.index, c.pages);
        const QTemporaryDir data;
        const PackRun run = pack({"book", book.path(), data.path()});
        EXPECT_EQ(run.exitCode, 1) << qPrintable(c.said);
        EXPECT_TRUE(run.err.contains(c.said)) << qPrintable(run.err);
        // One line of the tool's own (Qt may add its warnings about the environment).
        EXPECT_EQ(run.err.count(QStringLiteral("toviread-pack")), 1) << qPrintable(run.err);
        // The second check lists every top-level entry, hidden ones and folders included, so even
        // an empty folder left in the data folder fails the test.
        EXPECT_EQ(filesBelow(data.path()), QStringList()) << qPrintable(c.said);
        EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                              | QDir::Hidden),
                  QStringList());
    }
}

// Book 7 has three pages with templates 3, 7 and 2, given 3, 1 and 6 sounds. It must yield one
// archive per page named b7p01 to b7p03, an "m" and a "d" cover, and client/content/7.txt.
TEST(PackBook, WritesArchivesCoversAndTheContentList)
{
    const HandMadeBook book("7", {{"3", 3}, {"7", 1}, {"2", 6}});
    const QTemporaryDir data;
    const PackRun run = pack({"book", book.path(), data.path()});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("测试书, 第一册")) << qPrintable(run.out) << "a title with a comma";

    EXPECT_EQ(filesBelow(data.path()),
              (QStringList{"client/content/7.txt", "download/res/b7p01.tovi",
                           "download/res/b7p02.tovi", "download/res/b7p03.tovi",
                           "images/cover_image/7d.gif", "images/cover_image/7m.gif"}));
    // Each entry is archive||template||page number followed by ";" and CRLF, in page order. For
    // example, the second page gives "b7p02.tovi||7||2;".
    EXPECT_EQ(readFile(data.path() + "/client/content/7.txt"),
              QByteArray("b7p01.tovi||3||1;\r\nb7p02.tovi||7||2;\r\nb7p03.tovi||2||3;\r\n"));

    // The covers: enciphered GIFs of the spread size.
    const QTemporaryDir work;
    // Both covers are containers; decodeContainer writes the plain GIF to the work folder so
    // QImage can check the 932 by 579 spread size.
    for (const char *cover : {"7m.gif", "7d.gif"}) {
        const QString plain = work.filePath(cover);
        ASSERT_TRUE(decodeContainer(data.path() + "/images/cover_image/" + cover, plain));
        const QImage image(plain);
        EXPECT_EQ(image.size(), QSize(932, 579)) << cover;
    }

    // Each archive: 1.gif and exactly the sounds the template plays, each enciphered.
    const int sounds[] = {3, 1, 5};
    for (int page = 0; page < 3; ++page) {
        const QString name = QStringLiteral("b7p0%1").arg(page + 1);
        const QString folder = work.filePath(name);
        ASSERT_TRUE(extractWithPass(data.path() + "/download/res/" + name + ".tovi", folder));
        // An empty string from checkPageFolder means it found nothing wrong with the extracted
        // page; the page index is counted from 0.
        EXPECT_EQ(checkPageFolder(folder, page, sounds[page]), QString());
        const QString gif = work.filePath(name + ".gif");
        ASSERT_TRUE(decodeContainer(folder + "/1.gif", gif));
        QImage spread(gif);
        ASSERT_EQ(spread.size(), QSize(932, 579));
        // The picture survives scaling and the palette: red top-left, blue bottom-right.
        const QColor topLeft = spread.pixelColor(100, 100);
        const QColor bottomRight = spread.pixelColor(800, 500);
        EXPECT_GT(topLeft.red(), 200);
        EXPECT_LT(topLeft.blue(), 120);
        EXPECT_GT(bottomRight.blue(), 200);
        EXPECT_LT(bottomRight.red(), 180);
    }
}

// A spread that is already a 932 by 579 GIF must reach the archive unchanged, not decoded and
// written again.
TEST(PackBook, SpreadGifOfTheRightSizeIsKeptByteForByte)
{
    // Qt reads GIF but does not write it: a first book's cover is a GIF of the spread size, and
    // a second book takes it as its spread.
    const HandMadeBook first("8", {{"7", 1}});
    const QTemporaryDir data;
    ASSERT_EQ(pack({"book", first.path(), data.path()}).exitCode, 0);
    const QTemporaryDir work;
    ASSERT_TRUE(decodeContainer(data.path() + "/images/cover_image/8m.gif",
                                work.filePath("cover.gif")));
    const QByteArray gif = readFile(work.filePath("cover.gif"));
    // The GIF89a signature shows the decoded cover really is a GIF before it is reused as the
    // second book's input.
    ASSERT_TRUE(gif.startsWith("GIF89a"));

    const HandMadeBook second("9", {{"7", 1}});
    // The hand-made page ships spread.png; removing it leaves the written spread.gif as the page's
    // only picture.
    QFile::remove(second.path() + "/01/spread.png");
    ASSERT_TRUE(second.write("01/spread.gif", gif));
    ASSERT_EQ(pack({"book", second.path(), data.path()}).exitCode, 0);
    ASSERT_TRUE(extractWithPass(data.path() + "/download/res/b9p01.tovi", work.filePath("b9p01")));
    ASSERT_TRUE(decodeContainer(work.filePath("b9p01/1.gif"), work.filePath("spread.gif")));
    // Byte-for-byte equality with the cover proves the packer copied the GIF rather than
    // converting it.
    EXPECT_EQ(readFile(work.filePath("spread.gif")), gif);
}

// DataFolder builds the demo library, and any error it reports fails the test at once. Three books
// must list 4 to 8 entries each, use templates 1 to 9 between them, and have every listed archive,
// both covers and a narration in place.
TEST(PackBook, DemoLibraryHasThreeNarratedBooksThatUseEveryTemplate)
{
    const DataFolder data;
    ASSERT_TRUE(data.error().isEmpty()) << qPrintable(data.error());
    const auto file = [&](const QString &relative) {
        return readFile(data.path() + '/' + relative);
    };

    // The cover list is the book numbers joined by ";" with no trailing separator.
    EXPECT_EQ(file("client/cover_list.txt"), QByteArray("1;2;3"));
    QSet<int> templates;
    QByteArray all;
    for (int book = 1; book <= 3; ++book) {
        const QByteArray list = file(QStringLiteral("client/content/%1.txt").arg(book));
        all += list;
        const QStringList entries =
            tv::contentListEntries(tv::removeLineBreaks(QString::fromUtf8(list)));
        EXPECT_GE(entries.size(), 4) << book;
        EXPECT_LE(entries.size(), 8) << book;
        for (const QString &entry : entries) {
            const QStringList fields = tv::entrySubFields(entry);
            ASSERT_EQ(fields.size(), 3) << qPrintable(entry);
            templates.insert(fields.at(1).toInt());
            EXPECT_TRUE(QFileInfo(data.path() + "/download/res/" + fields.at(0)).isFile())
                << qPrintable(entry);
        }
        for (const QString &cover : {QStringLiteral("%1m.gif"), QStringLiteral("%1d.gif")})
            EXPECT_TRUE(QFileInfo(data.path() + "/images/cover_image/" + cover.arg(book)).isFile());
        // A floor of 4000 bytes tells a real narration from an empty or token file.
        EXPECT_GT(file(QStringLiteral("download/sound/book%1.mp3").arg(book)).size(), 4000);
    }
    EXPECT_EQ(templates, (QSet<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // all.txt must equal the three book lists concatenated byte for byte, in order 1, 2, 3.
    EXPECT_EQ(file("client/content/all.txt"), all);
    EXPECT_GT(file("download/sound/download.mp3").size(), 4000);
}

} // namespace
