// Every archive of the shared fixtures, extracted by toviread-pass with its password, gives
// exactly the flattened files the manifest lists.
#include "tests/rar/rar_testing.h"
#include "tests/support/support.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

struct ManifestCase
{
    QString archive;  // empty: no manifest
    QString password;
    QJsonArray files;
};

std::vector<ManifestCase> loadManifest()
{
    QFile file(fixturesDir() + "/rar/manifest.json");
    if (!file.open(QIODevice::ReadOnly))
        return {ManifestCase{}};
    std::vector<ManifestCase> cases;
    const QJsonArray archives
        = QJsonDocument::fromJson(file.readAll()).object()["archives"].toArray();
    for (const QJsonValue &value : archives) {
        const QJsonObject a = value.toObject();
        cases.push_back({a["archive"].toString(), a["password"].toString(), a["files"].toArray()});
    }
    return cases;
}

bool isOlderFormat(const QString &path)
{
    const QByteArray head = fileBytes(path).left(8);
    return head.startsWith(QByteArray("Rar!\x1a\x07\x00", 7)) || head.startsWith("RE~^");
}

// Where we knowingly differ from the manifest's oracle. rar5-dups.rar stores stest2..9 as
// references to stest1.txt (file copies); the oracle wrote them empty, we write the copies, as
// WinRAR does.
struct CopyReference
{
    const char *archive;
    const char *source;
};
constexpr CopyReference kCopyReferences[] = {{"rar5-dups.rar", "stest1.txt"}};

// Archives in a form the reader does not take: the extractor must refuse them cleanly.
struct KnownGap
{
    const char *archive;
    const char *why;
};
constexpr KnownGap kKnownGaps[] = {{"rar202-comment-psw.rar", "RAR 2.0 encryption"}};

void PrintTo(const ManifestCase &c, std::ostream *out)
{
    *out << c.archive.toStdString();
}

class Manifest : public ::testing::TestWithParam<ManifestCase>
{
};

TEST_P(Manifest, ExtractsExactlyTheListedFiles)
{
    TV_REQUIRE_FIXTURES("rar/manifest.json");
    const ManifestCase &c = GetParam();
    const QString archive = fixturesDir() + "/rar/" + c.archive;
    SCOPED_TRACE(isOlderFormat(archive) ? "RAR 1.5-2.9 format" : "RAR 5.0 format");
    QMap<QString, FileFacts> expected; // a later entry of the same flat name wins, as -O+ does
    for (const QJsonValue &value : c.files) {
        const QJsonObject f = value.toObject();
        expected[f["flat"].toString()] = {f["size"].toInteger(), f["sha256"].toString()};
    }
    for (const CopyReference &ref : kCopyReferences) {
        if (c.archive == QLatin1String(ref.archive)) {
            for (auto it = expected.begin(); it != expected.end(); ++it)
                if (it.value().size == 0)
                    it.value() = expected.value(ref.source);
        }
    }

    QTemporaryDir root;
    const QString dest = root.path() + "/out";
    const PassRun run = runPass(archive, dest + "/", c.password);
    for (const KnownGap &gap : kKnownGaps) {
        if (c.archive == QLatin1String(gap.archive)) {
            EXPECT_EQ(run.exitCode, 1) << "refused, not crashed";
            EXPECT_EQ(run.stderrText.trimmed().count(u'\n'), 0) << "one line on stderr";
            EXPECT_EQ(treeOf(root.path()), QStringList()) << "nothing left behind";
            GTEST_SKIP() << gap.why << " is not supported: " << qPrintable(run.stderrText);
        }
    }
    ASSERT_EQ(run.exitCode, 0) << qPrintable(c.archive) << ": " << qPrintable(run.stderrText);
    EXPECT_EQ(folderFacts(dest), expected) << qPrintable(c.archive);
    EXPECT_EQ(treeOf(root.path()).filter(QRegularExpression("^(?!out)")), QStringList())
        << "files left beside the destination";
}

std::string caseName(const ::testing::TestParamInfo<ManifestCase> &info)
{
    std::string name
        = info.param.archive.isEmpty() ? "NoManifest" : info.param.archive.toStdString();
    // "rar5-solid.rar" and "rar5_solid.rar" both exist: "-" becomes "X".
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = ch == '-' ? 'X' : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Manifest, ::testing::ValuesIn(loadManifest()), caseName);

} // namespace
} // namespace tv::test
