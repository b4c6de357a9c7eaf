// Wrong passwords and damaged archives give a clean error, never a crash or a wrong success.

#include "tests/rar/rar4_test_support.h"

#include "rar/rar4/block_header.h"
#include "rar/rar4/rar4_reader.h"
#include "tests/support/support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

std::string fixture(const char *name)
{
    return (rarFixturesDir() + "/" + name).toStdString();
}

TEST(Rar4Password, WrongOrMissingPasswordIsReported)
{
    TV_REQUIRE_FIXTURES("rar");
    struct Case
    {
        const char *archive;
        const char *password;
        rar::Error expected;
    };
    const Case cases[] = {
        // Encrypted headers: the header CRC tells a wrong password at once.
        {"rar_encryption_header.rar", "wrong", rar::Error::BadPassword},
        {"rar_encryption_header.rar", "", rar::Error::BadPassword},
        {"rar3-comment-hpsw.rar", "Password", rar::Error::BadPassword},
        // Encrypted data only: a missing password is known, a wrong one shows as bad data.
        {"rar_encryption_data.rar", "", rar::Error::BadPassword},
        {"rar_encryption_data.rar", "wrong", rar::Error::Checksum},
        {"rar4_solid_encrypted.rar", "passwort", rar::Error::Checksum},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " with \"" + c.password + "\"");
        const ReadResult result = readArchive(fixture(c.archive), c.password);
        EXPECT_EQ(result.error, c.expected) << result.errorText;
        EXPECT_FALSE(result.errorText.empty());
    }
}

// A copy of a fixture with one byte changed, in a temporary folder.
class DamagedCopy
{
public:
    DamagedCopy(const char *archive, qint64 offset)
    {
        QFile source(rarFixturesDir() + "/" + archive);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        if (offset < 0)
            offset += bytes.size();
        EXPECT_LT(offset, bytes.size());
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
        m_path = m_dir.filePath(archive);
        QFile target(m_path);
        EXPECT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes);
    }
    std::string path() const { return m_path.toStdString(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

TEST(Rar4Damage, FlippedByteGivesCleanError)
{
    TV_REQUIRE_FIXTURES("rar");
    struct Case
    {
        const char *archive;
        qint64 offset; // negative: from the end
        const char *what;
        std::vector<rar::Error> accepted;
    };
    // seektest.rar: main header at 7, file header of stest1.txt at 20 (43 bytes, compressed
    // data at 63), stest2.txt stored further on.
    const Case cases[] = {
        {"seektest.rar", 10, "main header", {rar::Error::Format}},
        {"seektest.rar", 40, "file name in a header", {rar::Error::Format}},
        {"seektest.rar", 100, "compressed data", {rar::Error::Format, rar::Error::Checksum}},
        {"seektest.rar", -300, "stored data", {rar::Error::Checksum}},
        {"rar3-solid.rar", 90, "solid compressed data", {rar::Error::Format, rar::Error::Checksum}},
        {"rar_encryption_data.rar", 70, "encrypted data", {rar::Error::Checksum}},
        {"rar_encryption_header.rar", 40, "encrypted header", {rar::Error::BadPassword, rar::Error::Format}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.what);
        const DamagedCopy copy(c.archive, c.offset);
        const ReadResult result = readArchive(copy.path(), "12345678");
        EXPECT_NE(std::find(c.accepted.begin(), c.accepted.end(), result.error), c.accepted.end())
            << static_cast<int>(result.error) << " " << result.errorText;
    }
}

// Every single byte of a few small archives flipped in turn: each read either still gives the
// manifest's data (the byte was one nothing depends on: a recovery record, the unused end of
// packed data) or ends with a clean error.
TEST(Rar4Damage, EveryFlippedByteGivesTheRightDataOrACleanError)
{
    TV_REQUIRE_FIXTURES("rar");
    const std::vector<FixtureArchive> fixtures = rar4Fixtures();
    const rar::Error clean[] = {rar::Error::Format, rar::Error::Checksum, rar::Error::BadPassword,
                                rar::Error::Unsupported};
    // LZ with a filter in a solid stream; PPMd in a solid stream; RAR 2.0 LZ with an old-style
    // sub block and a recovery record.
    for (const char *name : {"rar3-solid.rar", "unicode.rar", "rar2-unix-owner.rar"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(fixtures.begin(), fixtures.end(),
                                     [&](const FixtureArchive &a) { return a.archive == name; });
        ASSERT_NE(it, fixtures.end());
        std::vector<ExpectedFile> expected = it->files;
        QFile source(rarFixturesDir() + "/" + name);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const qint64 size = source.size();
        int errors = 0;
        for (qint64 offset = 7; offset < size; ++offset) {
            SCOPED_TRACE(offset);
            const DamagedCopy copy(name, offset);
            const ReadResult result = readArchive(copy.path(), it->password);
            if (result.error == rar::Error::None) {
                ASSERT_EQ(result.files.size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                    EXPECT_EQ(result.files[i].sha256, expected[i].sha256) << expected[i].name;
            } else {
                ++errors;
                EXPECT_NE(std::find(std::begin(clean), std::end(clean), result.error), std::end(clean))
                    << result.errorText;
                EXPECT_FALSE(result.errorText.empty());
            }
        }
        EXPECT_GT(errors, 100);
    }
}

TEST(Rar4Damage, CutShortArchiveGivesFormatError)
{
    TV_REQUIRE_FIXTURES("rar");
    QTemporaryDir dir;
    QFile source(rarFixturesDir() + "/rar_compress_normal.rar");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    for (const qint64 length : {qint64(3), qint64(15), qint64(60), bytes.size() / 2}) {
        SCOPED_TRACE(length);
        const QString path = dir.filePath(QString("cut%1.rar").arg(length));
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(bytes.left(length));
        target.close();
        const ReadResult result = readArchive(path.toStdString(), "");
        EXPECT_EQ(result.error, rar::Error::Format) << result.errorText;
    }
}

// RAR 2.9 and later end every archive with an end block; without it, an archive cut between
// two files would pass for a smaller complete one. RAR 2.0 wrote none: its archives end after
// their last file.
TEST(Rar4Damage, ArchiveCutAtAFileBoundaryIsDamagedWhereItsVersionWritesAnEndBlock)
{
    const std::vector<StoredFile> files = {{"one.txt", "first file"}, {"two.txt", "second"}};
    struct Case
    {
        const char *what;
        std::uint8_t version;
        std::uint16_t flags;
        std::size_t cutAfter; // files before the cut; 0: the whole archive
        rar::Error error;
        std::size_t extracted;
    };
    const Case cases[] = {
        {"RAR 2.9, whole", 29, 0, 0, rar::Error::None, 2},
        {"RAR 2.9, cut after the first file", 29, 0, 1, rar::Error::Format, 1},
        {"RAR 2.9, cut before its end block", 29, 0, 2, rar::Error::Format, 2},
        {"RAR 2.9 storing with extended times, cut", 20, rar::FileFlag::ExtendedTime, 1,
         rar::Error::Format, 1},
        {"RAR 2.0, ending after its last file", 20, 0, 2, rar::Error::None, 2},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = storedRar4Archive(files, c.version, c.flags, true);
        if (c.cutAfter > 0)
            bytes.resize(storedRar4Archive({files.begin(), files.begin() + c.cutAfter},
                                           c.version, c.flags, false)
                             .size());
        const QString path = dir.filePath("cut.rar");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
        file.close();
        const ReadResult result = readArchive(path.toStdString(), "");
        EXPECT_EQ(result.error, c.error) << result.errorText;
        EXPECT_EQ(result.files.size(), c.extracted);
    }
}

TEST(Rar4Open, OtherFilesAreRefused)
{
    TV_REQUIRE_FIXTURES("rar");
    rar::Error error = rar::Error::None;
    std::string text;
    EXPECT_EQ(rar::openRar4(fixture("rar5-psw.rar"), "", error, text), nullptr);
    EXPECT_EQ(error, rar::Error::Format);
    EXPECT_EQ(rar::openRar4(fixture("no-such-archive.rar"), "", error, text), nullptr);
    EXPECT_EQ(error, rar::Error::Open);

    // RAR 1.4's own format is recognised, and refused as such.
    QTemporaryDir dir;
    QFile old(dir.filePath("old.rar"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray("RE~^\x07\x00\x00\x00\x00\x00\x00", 11));
    old.close();
    EXPECT_EQ(rar::openRar4(old.fileName().toStdString(), "", error, text), nullptr);
    EXPECT_EQ(error, rar::Error::Unsupported) << text;
}

} // namespace
} // namespace tv::test
