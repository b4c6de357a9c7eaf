// Where the player looks for the Flash player's files.
#include "flash/ruffle_folder.h"
#include "tests/mixer/scoped_variable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tv::flash::findRuffle;

// Makes folder (below root) hold a ruffle.js; returns its clean absolute path.
QString ruffleIn(const QTemporaryDir &root, const QString &folder)
{
    const QString path = QDir::cleanPath(root.filePath(folder));
    QDir().mkpath(path);
    QFile js(path + "/ruffle.js");
    js.open(QIODevice::WriteOnly);
    return path;
}

TEST(RuffleFolder, ConfiguredFolderFirstThenPlacesBesideTheLauncher)
{
    tv::test::ScopedVariable noOverride("TOVIREAD_RUFFLE", {});
    QTemporaryDir root;
    const QString launcher = root.filePath("prefix/bin");
    QDir().mkpath(launcher);

    // Nothing anywhere: the error names every place tried, in order.
    tv::flash::RuffleFolder found = findRuffle(launcher, {});
    EXPECT_TRUE(found.path.isEmpty());
    ASSERT_GE(found.searched.size(), 3);
    EXPECT_EQ(found.searched[0], QDir::cleanPath(launcher + "/ruffle"));
    EXPECT_EQ(found.searched[1], QDir::cleanPath(root.filePath("prefix/share/toviread/ruffle")));
    EXPECT_TRUE(found.error().contains(found.searched[1]));

    // The installed layout.
    const QString installed = ruffleIn(root, "prefix/share/toviread/ruffle");
    EXPECT_EQ(findRuffle(launcher, {}).path, installed);
    // Beside the launcher wins over the installed layout.
    const QString beside = ruffleIn(root, "prefix/bin/ruffle");
    EXPECT_EQ(findRuffle(launcher, {}).path, beside);

    // The settings file's key, and the environment over it; a configured folder is the only
    // place tried.
    const QString configured = ruffleIn(root, "elsewhere");
    const QString ini = root.filePath("toviread.ini");
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("Ruffle=" + configured + "\n").toUtf8());
    }
    EXPECT_EQ(findRuffle(launcher, ini).path, configured);
    tv::test::ScopedVariable override("TOVIREAD_RUFFLE", root.filePath("missing").toUtf8());
    found = findRuffle(launcher, ini);
    EXPECT_TRUE(found.path.isEmpty());
    EXPECT_EQ(found.searched, QStringList{QDir::cleanPath(root.filePath("missing"))});
}

} // namespace
