// The content cipher on real files: containers built byte by byte in the test decode, the
// encoder's containers read by the layout alone, rejections that leave the target alone, and
// round trips over awkward paths.
#include "tests/support/support.h"
#include "platform/ansi.h"
#include "player/content/crypt_file.h"
#include "tests/player/content/container_format.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using tv::test::closedPort;
using tv::test::randomBytes;
using tv::test::readFile;

using tv::content::CryptResult;
using tv::content::cryptFile;
using tv::test::fieldOf;
using tv::test::trailerOf;

// The key text is 19 bytes, so fieldOf(kKeyText, "!") pads it to 20 and gives "23|19|" followed by
// the key and "!".
const QString kKeyText = QStringLiteral("marblecanyons640517");

// A failed ASSERT here returns from this helper only, so the calling test carries on after
// recording the failure.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The usual trailer: the key text padded to 20, a store path, an 11-character filler.
QString standardTrailer(const QString &path = "/d/temp_tovi/1.gif")
{
    // Three fields: the padded key text, the path, and a filler of 11 characters.
    return trailerOf(fieldOf(kKeyText, "!"), fieldOf(path), fieldOf("abcdefghijk"));
}

// Each test gets its own temporary folder. files() lists every file in it, hidden ones included,
// in name order, so leftovers show up in comparisons.
class CryptFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList files() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name);
    }

    QTemporaryDir m_dir;
};

// Each container is built byte by byte from random data and a patterned key, written out, decoded
// with cryptFile, and compared with the plain data.
TEST_F(CryptFileTest, HandBuiltContainersDecode)
{
    struct Case
    {
        const char *name;
        qsizetype plainSize;
        int keyLength;
        QString trailer;
    };
    const Case cases[] = {
        {"empty file", 0, 100, standardTrailer()},
        {"smallest key block", 5, 2, standardTrailer()},
        {"exactly one chunk", 102400, 200, standardTrailer()},
        {"one byte past a chunk", 102401, 151, standardTrailer()},
        {"several chunks", 250000, 137, standardTrailer()},
        {"another key text", 1000, 120,
         trailerOf(fieldOf("some other key text, longer than twenty"), fieldOf("/x/1.gif"),
                   fieldOf("0123456789"))},
        {"a Chinese path", 1000, 120, standardTrailer("D:\\toviread\\temp\\小熊过河\\1.gif")},
        {"Chinese key text, empty path", 10, 100,
         trailerOf(fieldOf("钥匙", "abcdefghijklmnop"), fieldOf(""), fieldOf("||||||||||"))},
        {"key byte 255", 64, 255, standardTrailer()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with the size gives each case its own data.
        const QByteArray plain = randomBytes(c.plainSize, quint32(c.plainSize));
        const QByteArray key = tv::test::patternKeyBlock(c.keyLength);
        const QByteArray container = tv::test::buildContainer(plain, key, c.trailer);
        if (c.plainSize > tv::test::kFormatChunk) { // the second chunk starts again at k[1]
            // Byte 102400 opens the second chunk, so plain XOR cipher there must be k[0] ^ k[1],
            // the same as at byte 0.
            EXPECT_EQ(char(container[102400] ^ plain[102400]), char(key[0] ^ key[1]));
        }
        writeFile(path("c.tovi"), container);

        // With false, cryptFile decodes the container in the second argument into the file named
        // first.
        EXPECT_EQ(cryptFile(path("out.gif"), path("c.tovi"), false), CryptResult::Done);
        EXPECT_TRUE(QFile::exists(path("out.gif")));
        EXPECT_EQ(readFile(path("out.gif")), plain);
    }
}

// Each case writes a broken container, or none. cryptFile must return its own CryptResult, leave
// out.gif holding "previous", and create no other file.
TEST_F(CryptFileTest, RejectedContainersLeaveTheTargetAlone)
{
    const QByteArray plain = randomBytes(3000, 1);
    const QByteArray key = tv::test::patternKeyBlock(100);
    const QByteArray good = tv::test::buildContainer(plain, key, standardTrailer());
    // The key block starts right after the data, so its length byte sits at offset plain.size().
    const qsizetype keyAt = plain.size();
    const auto bytes = [](const QByteArray &content) {
        return [content](const QString &file) { writeFile(file, content); };
    };
    const auto withByte = [&](qsizetype at, char value) {
        QByteArray changed = good;
        changed[at] = value;
        return bytes(changed);
    };
    // The marker is lower case here, and the check is case-sensitive.
    const QString lowerMarker =
        fieldOf(kKeyText, "!") + fieldOf("/a.gif") + fieldOf("abcdefghijk") + "12|4|xqdm~~~~~~";
    // The third field says 15, but "11|abcdefghijk" is 14 characters long.
    const QString miscounted =
        fieldOf(kKeyText, "!") + fieldOf("/a.gif") + "15|11|abcdefghijk" + "12|4|XQDM~~~~~~";
    QByteArray otherKey = good;
    // Changing a key byte after the length byte keeps every length valid but unscrambles the
    // trailer wrongly, which must be reported as BadMarker.
    otherKey[keyAt + 1] = char(otherKey[keyAt + 1] ^ 0x5A);

    struct Case
    {
        const char *name;
        std::function<void(const QString &)> write; // writes the container, or nothing
        CryptResult expected;
    };
    const Case cases[] = {
        {"missing file", [](const QString &) {}, CryptResult::SourceMissing},
        {"empty file", bytes({}), CryptResult::LengthMismatch},
        {"shorter than the length fields", bytes("XQDM\0"), CryptResult::LengthMismatch},
        {"L one more than the data", withByte(good.size() - 1, char(good.back() + 1)),
         CryptResult::LengthMismatch},
        {"a byte cut from the front", bytes(good.mid(1)), CryptResult::LengthMismatch},
        {"a byte appended", bytes(good + 'x'), CryptResult::LengthMismatch},
        {"n + K of 32768 or more",
         bytes(tv::test::buildContainer(plain, key, standardTrailer(QString(33000, 'a')))),
         CryptResult::LengthMismatch},
        {"L of 2^31 or more",
         [&](const QString &file) {
             constexpr qint64 kLength = Q_INT64_C(1) << 31;
             QFile out(file);
             // The file is resized to 2^31 bytes and containerEnd is appended there, so L reads as
             // exactly 2^31.
             ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(kLength) && out.seek(kLength));
             out.write(tv::test::containerEnd(kLength, key, standardTrailer()));
         },
         CryptResult::LengthMismatch},
        {"no byte left for the key length", bytes(QByteArray("abcd\0\0\0\0\0\x0a", 10)),
         CryptResult::BadKeyLength},
        {"key byte 0", withByte(keyAt, 0), CryptResult::BadKeyLength},
        {"key byte 1", withByte(keyAt, 1), CryptResult::BadKeyLength},
        {"key block past the end", withByte(keyAt, char(255)), CryptResult::BadKeyLength},
        {"trailer shorter than its fixed fields",
         withByte(keyAt, char(good.size() - plain.size() - 5)), CryptResult::LengthMismatch},
        {"marker in lower case", bytes(tv::test::buildContainer(plain, key, lowerMarker)),
         CryptResult::BadMarker},
        {"a miscounted field", bytes(tv::test::buildContainer(plain, key, miscounted)),
         CryptResult::BadMarker},
        {"another key block", bytes(otherKey), CryptResult::BadMarker},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old container is removed first, so "missing file" really finds none.
        QFile::remove(path("c.tovi"));
        c.write(path("c.tovi"));
        writeFile(path("out.gif"), "previous");
        const QStringList before = files();

        EXPECT_EQ(cryptFile(path("out.gif"), path("c.tovi"), false), c.expected);
        EXPECT_EQ(readFile(path("out.gif")), "previous");
        EXPECT_EQ(files(), before);
    }
}

// The encoder's output is read back through readContainer alone. The data must match, the key
// block must be 100 to 200 bytes, and the trailer text must follow the field layout.
TEST_F(CryptFileTest, EncodedContainersFollowTheLayout)
{
    struct Case
    {
        qsizetype size;
        QString keyText;
        QString plainName;
    };
    const Case cases[] = {
        {0, kKeyText, "empty.gif"},
        {1, kKeyText, "one.mp3"},
        {102400, kKeyText, "chunk.gif"},
        {102401, "其他钥匙", "图书 一.gif"},
        {250000, "a key text of thirty characters", "long.gif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.plainName));
        const QByteArray plain = randomBytes(c.size, quint32(c.size) + 3);
        writeFile(path(c.plainName), plain);
        // The first argument is always the plain file and the second the container; true picks
        // encoding, and the key text comes last.
        ASSERT_EQ(cryptFile(path(c.plainName), path("c.tovi"), true, c.keyText),
                  CryptResult::Done);

        const QByteArray container = readFile(path("c.tovi"));
        const auto parts = tv::test::readContainer(container);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->plain, plain);
        EXPECT_GE(parts->keyBlock.size(), 100);
        EXPECT_LE(parts->keyBlock.size(), 200);

        // Key text padded to 20 bytes, the path as given, a filler of 10 to 20, the marker.
        const QString keyPrefix = QString::number(c.keyText.size()) + "|" + c.keyText;
        // Padding is counted in encoded bytes: the 19-byte kKeyText gets 1 character and the
        // 30-character key gets none.
        const qsizetype padding = std::max<qsizetype>(0, 20 - tv::ansi::byteLength(c.keyText));
        // The pattern matches the key field with its printable padding, then the path field
        // exactly as fieldOf builds it, then a filler field of 10 to 20 printable characters, then
        // the marker.
        const QRegularExpression layout(
            "^" + QString::number(keyPrefix.size() + padding) + "\\|"
            + QRegularExpression::escape(keyPrefix) + "[!-~]{" + QString::number(padding) + "}"
            + QRegularExpression::escape(fieldOf(path(c.plainName)))
            + "(\\d+)\\|(\\d+)\\|([!-~]{10,20})12\\|4\\|XQDM$");
        const auto match = layout.match(parts->trailerText);
        ASSERT_TRUE(match.hasMatch()) << qPrintable(parts->trailerText);
        const qsizetype filler = match.captured(3).size();
        EXPECT_EQ(match.captured(2).toInt(), filler);
        // The filler field must count itself: a filler of 15 has inner "15|..." and outer 2 + 1 +
        // 15 = 18.
        EXPECT_EQ(match.captured(1).toInt(), match.captured(2).size() + 1 + filler);
    }
}

TEST_F(CryptFileTest, TrailersTooLongForTheirLengthFieldAreNotWritten)
{
    writeFile(path("a.gif"), "picture");
    writeFile(path("a.tovi"), "previous");
    // A 33000-character key text makes the trailer too long for the tail field, so the encoder
    // refuses before touching the target.
    EXPECT_EQ(cryptFile(path("a.gif"), path("a.tovi"), true, QString(33000, 'k')),
              CryptResult::TooLarge);
    EXPECT_EQ(readFile(path("a.tovi")), "previous");
    EXPECT_EQ(files(), (QStringList{"a.gif", "a.tovi"}));
}

TEST_F(CryptFileTest, RoundTrips)
{
    struct Case
    {
        const char *name;
        QString plain;
        QString cipher;
        QString out;
        bool readOnlyTargets;
        QString blanks; // put around every path given
    };
    const Case cases[] = {
        {"plain names", "a.gif", "a.tovi", "b.gif", false, ""},
        {"Chinese names", "图书 一.gif", "图书 一.tovi", "解码.gif", false, ""},
        {"read-only targets are replaced", "a.gif", "a.tovi", "b.gif", true, ""},
        {"blanks around the paths", "a.gif", "a.tovi", "b.gif", false, "  "},
        {"decoded over its own container", "a.gif", "a.tovi", "a.tovi", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied first so each case's file list starts from nothing.
        for (const QString &name : files())
            QFile::remove(path(name));
        const QByteArray plain = randomBytes(150000, 9);
        writeFile(path(c.plain), plain);
        if (c.readOnlyTargets) {
            for (const QString &target : {c.cipher, c.out}) {
                writeFile(path(target), "old");
                // The owner-read and user-read flags alone leave both targets read-only before
                // they are replaced.
                QFile::setPermissions(path(target), QFile::ReadOwner | QFile::ReadUser);
            }
        }
        // Paths are passed with blanks around them, but the files are checked under their bare
        // names, so the blanks must not reach the file names.
        const auto given = [&](const QString &name) { return c.blanks + path(name) + c.blanks; };

        EXPECT_EQ(cryptFile(given(c.plain), given(c.cipher), true, kKeyText), CryptResult::Done);
        EXPECT_EQ(cryptFile(given(c.out), given(c.cipher), false), CryptResult::Done);
        EXPECT_EQ(readFile(path(c.out)), plain);
        // A container is made to be served; a decoded copy is its owner's alone.
        if (c.cipher != c.out)
            EXPECT_EQ(tv::test::fileMode(path(c.cipher)), 0644);
        EXPECT_EQ(tv::test::fileMode(path(c.out)), 0600);
        QStringList expected{c.plain, c.cipher, c.out};
        // removeDuplicates covers the case where out and cipher are the same file.
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(files(), expected) << "no temporary file is left behind";
    }
}

// A second decode runs from a queued event while the first is mid-copy. The files differ in size,
// key length and seed, so state shared between the two calls would corrupt one of the outputs.
TEST_F(CryptFileTest, CallsFromPendingEventsKeepTheirOwnState)
{
    const QByteArray first = randomBytes(350000, 11);
    const QByteArray second = randomBytes(120000, 12);
    const QByteArray key1 = tv::test::patternKeyBlock(101, 1);
    const QByteArray key2 = tv::test::patternKeyBlock(199, 2);
    writeFile(path("1.tovi"), tv::test::buildContainer(first, key1, standardTrailer()));
    writeFile(path("2.tovi"), tv::test::buildContainer(second, key2, standardTrailer()));

    // A second decode started by an event while the first is copying its chunks.
    CryptResult inner = CryptResult::WriteFailed;
    bool ran = false;
    // A zero-delay timer fires only when events are processed. The ran check below therefore
    // proves the 350000-byte decode, four chunks long, processed events while copying.
    QTimer::singleShot(0, [&] {
        ran = true;
        inner = cryptFile(path("2.gif"), path("2.tovi"), false);
    });
    EXPECT_EQ(cryptFile(path("1.gif"), path("1.tovi"), false), CryptResult::Done);
    ASSERT_TRUE(ran) << "pending events run while the file is copied";
    EXPECT_EQ(inner, CryptResult::Done);
    EXPECT_EQ(readFile(path("1.gif")), first);
    EXPECT_EQ(readFile(path("2.gif")), second);
}

} // namespace
