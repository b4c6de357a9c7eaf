// Our SWF reading: the three compressions, the shared fixtures, and damaged input.
#include "swf/controller_movie.h"
#include "tools/pack/demo_movie.h"
#include "swf/swf_reader.h"
#include "swf/swf_writer.h"
#include "tests/support/support.h"

#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace tv::swf;

QByteArray sampleMovie(int frames = 75, double rate = 12.5)
{
    DemoMovieOptions options;
    options.frames = frames;
    options.frameRate = rate;
    return demoMovie(options);
}

TEST(SwfReader, EveryCompressionGivesTheSameHeaderAndBytes)
{
    const QByteArray plain = sampleMovie();
    const ReadResult reference = readMovie(plain);
    ASSERT_TRUE(reference.ok()) << qPrintable(reference.error);
    EXPECT_EQ(reference.movie.header.frameCount, 75);
    EXPECT_DOUBLE_EQ(reference.movie.header.frameRate, 12.5);
    EXPECT_EQ(reference.movie.header.version, 8);
    EXPECT_EQ(reference.movie.header.xMax, 640 * 20);
    EXPECT_EQ(reference.movie.header.yMax, 480 * 20);
    EXPECT_FALSE(reference.movie.actionScript3);

    for (const Compression compression : {Compression::Zlib, Compression::Lzma}) {
        const QByteArray packed = compressMovie(plain, compression);
        ASSERT_TRUE(packed.startsWith(signature(compression)));
        ASSERT_LT(packed.size(), plain.size());
        const ReadResult read = readMovie(packed);
        ASSERT_TRUE(read.ok()) << qPrintable(read.error);
        EXPECT_EQ(read.movie.header.compression, compression);
        EXPECT_EQ(read.movie.header.frameCount, 75);
        EXPECT_DOUBLE_EQ(read.movie.header.frameRate, 12.5);
        EXPECT_EQ(read.movie.data, plain) << "the uncompressed movie differs";
    }
}

TEST(SwfReader, SharedFixturesGiveTheirFrameCounts)
{
    TV_REQUIRE_FIXTURES("swf");
    struct Case
    {
        const char *file;
        int frames;
        double rate;
        bool actionScript3;
    };
    // Read independently of our code (zlib and the header layout by hand).
    const Case cases[] = {
        {"avm1_goto_frame2.swf", 28, 24, false},
        {"from_shumway_acid_acid-morph.swf", 30, 60, true},
        {"web_packages_demo_public_logo-anim.swf", 1, 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ReadResult read = readMovieFile(tv::test::fixturesDir() + "/swf/" + c.file);
        ASSERT_TRUE(read.ok()) << qPrintable(read.error);
        EXPECT_EQ(read.movie.header.compression, Compression::Zlib);
        EXPECT_EQ(read.movie.header.frameCount, c.frames);
        EXPECT_DOUBLE_EQ(read.movie.header.frameRate, c.rate);
        EXPECT_EQ(read.movie.actionScript3, c.actionScript3);
        EXPECT_EQ(read.movie.data.size(), qsizetype(read.movie.header.fileLength));
    }
}

TEST(SwfReader, DamagedInputFailsWithAReason)
{
    const QByteArray plain = sampleMovie(10);
    const QByteArray zlib = compressMovie(plain, Compression::Zlib);
    const QByteArray lzma = compressMovie(plain, Compression::Lzma);
    const auto withLength = [](QByteArray bytes, quint32 length) {
        qToLittleEndian(length, bytes.data() + 4);
        return bytes;
    };
    QByteArray brokenZlib = zlib;
    brokenZlib[9] = char(0xff); // zlib header check fails
    QByteArray rectPastEnd("FWS\x08\x0d\x00\x00\x00\xf8\xff\xff\xff\xff", 13);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"empty", {}, "not a SWF movie"},
        {"a picture", QByteArray("GIF89a\x01\x00\x01\x00", 10), "not a SWF movie"},
        {"signature only", QByteArray("CWS"), "cut short"},
        {"uncompressed, cut short", plain.left(plain.size() / 2), "cut short"},
        {"zlib, cut short", zlib.left(zlib.size() / 2), "cut short"},
        {"lzma, cut short", lzma.left(lzma.size() / 2), "cut short"},
        {"lzma, header cut short", lzma.left(14), "cut short"},
        {"zlib, damaged", brokenZlib, "damaged zlib data"},
        {"length below any movie", withLength(plain, 9), "impossible length"},
        {"length of 4 GiB", withLength(zlib, 0xffffffffu), "more than the 256 MiB"},
        {"length of 300 MiB", withLength(lzma, 300u << 20), "more than the 256 MiB"},
        {"rectangle past the end", rectPastEnd, "stage rectangle"},
        {"tag past the end", withLength(plain.left(30) + QByteArray("\x3f\x03\xff\xff\x00\x00", 6), 36),
         "runs past the end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult read = readMovie(c.bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.error.contains(QLatin1String(c.reason))) << qPrintable(read.error);
        EXPECT_TRUE(read.movie.data.isEmpty());
    }
}

TEST(SwfReader, TheControllerGoesIntoFrameOneOnly)
{
    const QByteArray plain = sampleMovie(30);
    const ReadResult read = readMovie(compressMovie(plain, Compression::Zlib));
    ASSERT_TRUE(read.ok());
    const QByteArray copy = movieWithController(read.movie, QStringLiteral("file:///tmp/c.swf"));
    const ReadResult again = readMovie(copy);
    ASSERT_TRUE(again.ok()) << qPrintable(again.error);
    EXPECT_EQ(again.movie.header.frameCount, 30);
    EXPECT_EQ(qsizetype(again.movie.header.fileLength), copy.size());
    // The load action sits before frame 1's ShowFrame, and the rest is unchanged.
    const qsizetype url = copy.indexOf("file:///tmp/c.swf");
    ASSERT_GT(url, 0);
    EXPECT_LT(url, again.movie.firstShowFrame);
    EXPECT_TRUE(copy.contains(QByteArray(kControllerLevel)));
    EXPECT_EQ(copy.mid(again.movie.firstShowFrame), plain.mid(read.movie.firstShowFrame));

    const ReadResult controller = readMovie(controllerMovie());
    ASSERT_TRUE(controller.ok()) << qPrintable(controller.error);
    EXPECT_GE(controller.movie.header.version, 8) << "ExternalInterface needs SWF 8";
}

} // namespace
