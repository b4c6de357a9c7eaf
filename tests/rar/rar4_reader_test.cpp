// How the reader walks an archive: entry kinds and flags, solid entries passed over, a sink
// that refuses data.

#include "tests/rar/rar4_test_support.h"

#include "rar/rar4/rar4_reader.h"
#include "tests/support/support.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

std::string fixture(const char *name)
{
    return (rarFixturesDir() + "/" + name).toStdString();
}

// A failed open is reported through EXPECT together with openRar4's text, but the null is still
// returned so the caller's ASSERT_TRUE ends the test.
std::unique_ptr<rar::ArchiveReader> open(const char *name, const std::string &password = "")
{
    rar::Error error = rar::Error::None;
    std::string text;
    auto reader = rar::openRar4(fixture(name), password, error, text);
    EXPECT_TRUE(reader) << text;
    return reader;
}

// Accepts every byte and keeps all of it in memory; sha256 hashes what has been collected so far
// as lowercase hex, the form the manifest is compared in.
class CollectSink final : public rar::Sink
{
public:
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        bytes.append(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        return true;
    }
    std::string sha256() const
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    }
    QByteArray bytes;
};

// Unlike the manifest test, these lists follow archive order, since entries are compared index by
// index.
TEST(Rar4Entries, KindsAndFlagsAreReported)
{
    TV_REQUIRE_FIXTURES("rar");
    struct Entry
    {
        std::string name;
        bool directory, link, encrypted, solid;
        bool operator==(const Entry &) const = default;
    };
    struct Case
    {
        const char *archive;
        const char *password;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"rar.rar", "",
         {{"test.txt", false, false, false, false},
          {"testlink", false, true, false, false},
          {"testdir/test.txt", false, false, false, false},
          {"testdir", true, false, false, false},
          {"testemptydir", true, false, false, false}}},
        {"rar3-symlink-unix.rar", "",
         {{"data_link", false, true, false, false},
          {"data.txt", false, false, false, false},
          {"random_link", false, true, false, false}}},
        {"rar_encryption_partially.rar", "12345678",
         {{"foo.txt", false, false, true, false}, {"bar.txt", false, false, false, false}}},
        {"rar4_solid_encrypted_filenames.rar", "password",
         {{"a.txt", false, false, true, false},
          {"b.txt", false, false, true, true},
          {"c.txt", false, false, true, true},
          {"d.txt", false, false, true, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        auto reader = open(c.archive, c.password);
        ASSERT_TRUE(reader);
        std::vector<Entry> seen;
        rar::EntryInfo info;
        // next returns false both at the end and on failure, so error() is checked after the loop
        // to tell the two apart.
        while (reader->next(info))
            seen.push_back({info.name, info.isDirectory, info.isLink, info.isEncrypted, info.isSolid});
        EXPECT_EQ(reader->error(), rar::Error::None) << reader->errorText();
        ASSERT_EQ(seen.size(), c.entries.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(c.entries[i].name);
            // Comparing with == and streaming only the name keeps the failure output readable.
            EXPECT_TRUE(seen[i] == c.entries[i]) << seen[i].name;
        }
    }
}

// In a solid stream each entry's data builds on the earlier ones, so the reader must still decode
// every passed-over entry to reach the last; only the last file's hash is checked.
TEST(Rar4Solid, LaterEntriesUnpackAfterEarlierOnesArePassedOver)
{
    TV_REQUIRE_FIXTURES("rar");
    const std::vector<FixtureArchive> fixtures = rar4Fixtures();
    for (const char *name : {"rar3-solid.rar", "rar4_solid_encrypted.rar"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(fixtures.begin(), fixtures.end(),
                                     [&](const FixtureArchive &a) { return a.archive == name; });
        ASSERT_NE(it, fixtures.end());
        const ExpectedFile &last = it->files.back();
        // Passed over with skip(), and without a word (next() alone).
        for (const bool explicitSkip : {true, false}) {
            auto reader = open(name, it->password);
            ASSERT_TRUE(reader);
            rar::EntryInfo info;
            CollectSink sink;
            while (reader->next(info)) {
                if (info.name != last.name) {
                    if (explicitSkip)
                        ASSERT_TRUE(reader->skip()) << reader->errorText();
                    continue;
                }
                ASSERT_TRUE(reader->extract(sink)) << reader->errorText();
            }
            EXPECT_EQ(reader->error(), rar::Error::None) << reader->errorText();
            EXPECT_EQ(sink.sha256(), last.sha256);
        }
    }
}

// A sink returning false must turn into a Write error and stop the walk.
TEST(Rar4Sink, RefusedDataIsAWriteError)
{
    TV_REQUIRE_FIXTURES("rar");
    class RefusingSink final : public rar::Sink
    {
    public:
        bool write(const std::uint8_t *, std::size_t) override { return false; }
    };
    for (const char *name : {"seektest.rar", "rar3-subdirs.rar", "rar2-unix-owner.rar"}) {
        SCOPED_TRACE(name);
        auto reader = open(name);
        ASSERT_TRUE(reader);
        rar::EntryInfo info;
        ASSERT_TRUE(reader->next(info));
        RefusingSink sink;
        EXPECT_FALSE(reader->extract(sink));
        EXPECT_EQ(reader->error(), rar::Error::Write);
        // After a write error the reader stops, so no further entry is offered.
        EXPECT_FALSE(reader->next(info));
    }
}

} // namespace
} // namespace tv::test
