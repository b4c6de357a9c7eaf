// toviread-pack swf and the demo's animation column, run as programs and read back with our
// reader.
#include "swf/swf_reader.h"
#include "player/content/crypt_file.h"
#include "tests/support/reference_server.h"
#include "tests/support/support.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace tv::swf;

// The codes of a movie's tags, in order (read here, independently of the reader's walk).
QList<int> tagCodes(const Movie &movie)
{
    QList<int> codes;
    const QByteArray &d = movie.data;
    qsizetype at = movie.firstTag;
    while (at + 2 <= d.size()) {
        const int head = quint8(d[at]) | (quint8(d[at + 1]) << 8);
        qsizetype length = head & 0x3f;
        at += 2;
        if (length == 0x3f) {
            length = qsizetype(quint8(d[at]) | (quint8(d[at + 1]) << 8) | (quint8(d[at + 2]) << 16) |
                               (quint32(quint8(d[at + 3])) << 24));
            at += 4;
        }
        codes << (head >> 6);
        at += length;
    }
    return codes;
}

int runPack(const QStringList &args, QString *errors = nullptr)
{
    QProcess pack;
    pack.start(tv::test::binDir() + "/toviread-pack", args);
    if (!pack.waitForFinished(60000))
        return -1;
    if (errors)
        *errors = QString::fromUtf8(pack.readAllStandardError());
    return pack.exitCode();
}

TEST(PackSwf, WritesMoviesOfTheAskedLengthInEachCompression)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *compress;
        Compression compression;
        int frames;
    };
    const Case cases[] = {{"none", Compression::None, 1},
                          {"zlib", Compression::Zlib, 48},
                          {"lzma", Compression::Lzma, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compress);
        const QString out = dir.filePath(QStringLiteral("m-%1.swf").arg(c.compress));
        ASSERT_EQ(runPack({"swf", out, "--frames", QString::number(c.frames), "--rate", "15",
                           "--compress", c.compress}),
                  0);
        const ReadResult read = readMovieFile(out);
        ASSERT_TRUE(read.ok()) << qPrintable(read.error);
        EXPECT_EQ(read.movie.header.compression, c.compression);
        EXPECT_EQ(read.movie.header.frameCount, c.frames);
        EXPECT_DOUBLE_EQ(read.movie.header.frameRate, 15);
        EXPECT_FALSE(read.movie.actionScript3);
    }
    QString errors;
    EXPECT_EQ(runPack({"swf", dir.filePath("x.swf"), "--frames", "0"}, &errors), 2);
    EXPECT_TRUE(errors.contains("--frames")) << qPrintable(errors);
    EXPECT_EQ(runPack({"swf", dir.filePath("x.swf"), "--compress", "rar"}), 2);
}

TEST(PackSwf, TheDemoListsThreeEncipheredMoviesUnderListSeven)
{
    tv::test::DataFolder data;
    ASSERT_TRUE(data.error().isEmpty()) << qPrintable(data.error());
    const QString list = QString::fromUtf8(tv::test::readFile(data.path() + "/client/swf/7.txt"));
    const QStringList entries = list.split(u',');
    ASSERT_EQ(entries.size(), 4) << qPrintable(list);
    EXPECT_TRUE(entries.last().isEmpty()) << "every entry is followed by \",\"";
    QTemporaryDir dir;
    for (qsizetype i = 0; i < 3; ++i) {
        const QString name = entries[i].split("||").value(1);
        SCOPED_TRACE(qPrintable(name));
        const QString plain = dir.filePath(name);
        ASSERT_EQ(tv::content::cryptFile(plain, data.path() + "/download/res/swf/" + name, false),
                  tv::content::CryptResult::Done);
        const ReadResult read = readMovieFile(plain);
        ASSERT_TRUE(read.ok()) << qPrintable(read.error);
        EXPECT_EQ(read.movie.header.frameCount, 60);
        // The spoken track travels as a sound stream: its head, then blocks with the frames.
        const QList<int> codes = tagCodes(read.movie);
        EXPECT_EQ(codes.count(kSoundStreamHead2), 1);
        EXPECT_GT(codes.count(kSoundStreamBlock), 10);
        EXPECT_EQ(codes.count(kShowFrame), 60);
    }
}

} // namespace
