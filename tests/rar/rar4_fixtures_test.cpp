// Every archive of the RAR 1.5 to 2.9 formats among the shared fixtures, read through the reader
// and compared with the manifest: names, sizes and SHA-256 of every file, in order.

#include "tests/rar/rar4_test_support.h"

#include "tests/support/support.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

class Rar4Fixture : public ::testing::TestWithParam<std::string>
{
};

// Archives that need what this reader does not do; they must say so cleanly.
struct Unsupported
{
    const char *archive;
    const char *why;
};
constexpr Unsupported kUnsupported[] = {
    {"rar202-comment-psw.rar", "RAR 2.0 encryption"},
};

TEST_P(Rar4Fixture, ExtractsWhatTheManifestLists)
{
    TV_REQUIRE_FIXTURES("rar");
    const std::vector<FixtureArchive> fixtures = rar4Fixtures();
    const auto it = std::find_if(fixtures.begin(), fixtures.end(),
                                 [](const FixtureArchive &a) { return a.archive == GetParam(); });
    ASSERT_NE(it, fixtures.end());

    ReadResult result =
        readArchive((rarFixturesDir() + "/").toStdString() + it->archive, it->password);
    const auto unsupported =
        std::find_if(std::begin(kUnsupported), std::end(kUnsupported),
                     [&](const Unsupported &u) { return it->archive == u.archive; });
    if (unsupported != std::end(kUnsupported)) {
        EXPECT_EQ(result.error, rar::Error::Unsupported) << result.errorText;
        GTEST_SKIP() << "not supported: " << unsupported->why;
    }
    EXPECT_EQ(result.error, rar::Error::None) << result.errorText;
    // The manifest does not keep the archive's order.
    std::vector<ExpectedFile> expected = it->files;
    const auto byName = [](const ExpectedFile &a, const ExpectedFile &b) { return a.name < b.name; };
    std::sort(expected.begin(), expected.end(), byName);
    std::sort(result.files.begin(), result.files.end(), byName);
    ASSERT_EQ(result.files.size(), expected.size()) << result.errorText;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(result.files[i].name, expected[i].name);
        EXPECT_EQ(result.files[i].size, expected[i].size);
        EXPECT_EQ(result.files[i].sha256, expected[i].sha256);
    }
}

std::vector<std::string> fixtureNames()
{
    std::vector<std::string> names;
    for (const FixtureArchive &archive : rar4Fixtures())
        names.push_back(archive.archive);
    return names;
}

std::string testName(const ::testing::TestParamInfo<std::string> &info)
{
    std::string name = info.param.substr(0, info.param.rfind('.'));
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Manifest, Rar4Fixture, ::testing::ValuesIn(fixtureNames()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Rar4Fixture);

} // namespace
} // namespace tv::test
