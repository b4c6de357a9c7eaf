// The reader interface itself: entries passed over in a solid archive still feed the
// dictionary, so a later entry extracts correctly on its own.
#include "tests/rar/rar_testing.h"
#include "tests/support/support.h"

#include "rar/open_archive.h"

#include <QFileInfo>

#include <string>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

TEST(Reader, SkippedSolidEntriesKeepTheDictionary)
{
    TV_REQUIRE_FIXTURES("rar/rar5_solid.rar");
    struct Case
    {
        const char *archive;
        const char *password;
        const char *lastName;
        const char *lastSha256;
    };
    // Each case names the entry that comes last in its archive and the SHA-256 of its content; the
    // third case is also encrypted.
    const Case cases[] = {
        {"rar5_solid.rar", "", "test6.bin",
         "0b79ce23670b7c2e5a0d4b62f0de7b0c745522be9ed6a9ec70da6991c2f010f2"},
        {"rar5-solid.rar", "", "stest2.txt",
         "2eaebb4c18cdef7f20089f8a2fa3475bc59c2a193f66e2f1513609a4bef13e22"},
        {"rar5_solid_encrypted.rar", "password", "d.txt",
         "7e57320eb71e376207695ee851ed2f339cb2000fa3359a19de4c494b472699e1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        rar::Error error = rar::Error::None;
        std::string text;
        const auto reader = rar::openArchive(
            (fixturesDir() + "/rar/" + c.archive).toStdString(), c.password, error, text);
        ASSERT_TRUE(reader) << text;
        rar::EntryInfo info;
        rar::EntryInfo last;
        int entries = 0;
        while (reader->next(info)) { // next() passes over the entry it was not asked for
            last = info;
            ++entries;
        }
        ASSERT_EQ(reader->error(), rar::Error::None) << reader->errorText();
        // At least two entries, so the second pass skips one or more entries before the one it
        // extracts.
        ASSERT_GT(entries, 1);

        // A fresh reader, so in this pass the entries before the last one are only passed over by
        // skip and never decoded by extract.
        const auto again = rar::openArchive(
            (fixturesDir() + "/rar/" + c.archive).toStdString(), c.password, error, text);
        ASSERT_TRUE(again);
        for (int i = 0; i < entries - 1; ++i) {
            ASSERT_TRUE(again->next(info));
            ASSERT_TRUE(again->skip());
        }
        // The last entry must still decode after every earlier one was skipped, which holds only
        // if skip kept the solid dictionary filled.
        ASSERT_TRUE(again->next(info));
        EXPECT_EQ(info.name, last.name);
        EXPECT_EQ(info.name, c.lastName);
        HashSink sink;
        ASSERT_TRUE(again->extract(sink)) << again->errorText();
        // Both the size and the hash must match; a dictionary lacking the earlier data would give
        // wrong bytes.
        EXPECT_EQ(sink.size(), info.unpackedSize);
        EXPECT_EQ(sink.sha256().toHex(), QByteArray(c.lastSha256));
        EXPECT_FALSE(again->extract(sink)) << "an entry extracts once";
    }
}

} // namespace
} // namespace tv::test
