// Reading content lists the way both programs do.
#include "player/session/content_list.h"

#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

// Each case holds a list text as it is read and the file names expected from it, in order.
struct ListCase
{
    const char *name;
    QString text;
    QStringList files; // sub-field 0 of each entry read
};

// googletest uses this overload to show a failing case by its name instead of a byte dump.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class ContentListEntries : public testing::TestWithParam<ListCase>
{
};

TEST_P(ContentListEntries, FileNamesInOrder)
{
    const ListCase &c = GetParam();
    QStringList files;
    // Line breaks are removed before the text is split; for example "p0\r\n1.tovi||3;" becomes
    // "p01.tovi||3;" and yields one entry.
    for (const QString &entry : contentListEntries(removeLineBreaks(c.text)))
        files << entryFileName(entry);
    EXPECT_EQ(files, c.files);
}

// The cases show that an entry only counts when a ';' follows it, that a lone line feed is kept
// while the CR LF pairs are removed, and that empty entries keep their place. The last argument
// names each instance after its case, so names must be letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lists, ContentListEntries,
    testing::Values(
        ListCase{"final_separator", "a01.tovi||3;a02.tovi||1;", {"a01.tovi", "a02.tovi"}},
        ListCase{"last_entry_without_separator_is_lost", "a01.tovi||3;a02.tovi||1", {"a01.tovi"}},
        ListCase{"line_breaks_vanish", "p01.tovi||3||x;\r\np02.tovi||1||y;\r\n",
                 {"p01.tovi", "p02.tovi"}},
        ListCase{"line_break_inside_a_name", "p0\r\n1.tovi||3;", {"p01.tovi"}},
        ListCase{"lone_line_feed_stays", "p01\n.tovi;", {"p01\n.tovi"}},
        ListCase{"empty_entry_kept_in_place", "a;;b;", {"a", "", "b"}},
        ListCase{"failed_request_answer", "0", {}},
        ListCase{"empty_text", "", {}}),
    [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

// entrySubFields keeps every field past the third; resourceBaseName keeps the text before the
// first dot, or the whole name when it has none.
TEST(ContentList, SubFieldsAndBaseName)
{
    EXPECT_EQ(entrySubFields("p01.tovi||3||x||extra"),
              (QStringList{"p01.tovi", "3", "x", "extra"}));
    EXPECT_EQ(resourceBaseName("p.01.tovi"), "p");
    EXPECT_EQ(resourceBaseName("p01"), "p01");
}

// The unsafe set covers empty and dot names, both kinds of path separator, a ".." anywhere in the
// name and an embedded NUL; names with several single dots stay accepted.
TEST(ContentList, SafeFileNames)
{
    for (const QString &name : {QString("a01.tovi"), QString("m.gif"), QString("b.c.d")})
        EXPECT_TRUE(isSafeFileName(name)) << qPrintable(name);
    const QString unsafe[] = {"", ".", "..", "../x.tovi", "a/b.tovi", "a\\b.tovi", "x..tovi",
                              QString("a") + QChar(u'\0') + "b"};
    for (const QString &name : unsafe)
        EXPECT_FALSE(isSafeFileName(name)) << qPrintable(name);
}

} // namespace
} // namespace tv
