/*
 * Runs the start window's load on a fresh drive and on a drive already prepared. It checks the
 * folders made and their permissions, the login picture and sound, which are fetched from the test
 * server only when missing, and the left-over files cleared from scratch. A last table checks how
 * the launcher folder is read from the command line.
 */
#include "platform/store.h"
#include "player/session/frm_start.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using tv::test::PlayerEnvironment;

TEST(Start, EmptyDriveGetsTheStoreAndTheLoginFiles)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    const tv::Store store = tv::Store::current();
    tv::frmStart start;
    start.load();

    for (const QString &folder : {store.root(), store.temp(), store.res(), store.sound(),
                                  store.pic(), store.scratch()})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
    EXPECT_TRUE(store.scratchHidden());
    // Both folders end up readable and writable by their owner only.
    EXPECT_EQ(tv::test::fileMode(store.scratch()), 0700);
    EXPECT_EQ(tv::test::fileMode(store.temp()), 0700);
    EXPECT_GT(QFileInfo(store.pic() + "/login.jpg").size(), 0);
    EXPECT_GT(QFileInfo(store.sound() + "/login.mp3").size(), 0);

    QStringList paths;
    for (const auto &r : env.server()->requests())
        paths.append(r.path);
    // Exactly two requests, in this order. The double slash in the sound path is what the server
    // receives.
    EXPECT_EQ(paths, (QStringList{"/download/common/login.jpg", "/download/sound//login.mp3"}));
}

TEST(Start, PresentLoginFilesStayAndAnExistingScratchLosesOnlyItsLeftOverFiles)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    const tv::Store store = tv::Store::current();
    ASSERT_TRUE(store.createFolders());
    ASSERT_TRUE(QDir().mkpath(store.scratch()));
    // Scratch is made readable by others beforehand, so the load has to take those rights away.
    ASSERT_TRUE(QFile::setPermissions(store.scratch(), QFile::ReadOwner | QFile::WriteOwner
                                                           | QFile::ExeOwner | QFile::ReadOther
                                                           | QFile::ExeOther));
    // A decoded cover that a player killed while reading left behind.
    QFile leftover(store.scratch() + "/1m.gif");
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    for (const QString &file : {store.pic() + "/login.jpg", store.sound() + "/login.mp3"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    tv::frmStart start;
    start.load();

    // Both login files already exist, so no request is made.
    EXPECT_TRUE(env.server()->requests().isEmpty());
    // The planted four bytes remain, so the file was not fetched again.
    EXPECT_EQ(QFileInfo(store.pic() + "/login.jpg").size(), 4);
    EXPECT_FALSE(store.scratchHidden()); // an existing scratch folder is not changed
    EXPECT_TRUE(QFileInfo(store.scratch()).isDir());
    EXPECT_FALSE(QFileInfo::exists(store.scratch() + "/1m.gif")); // but left-over copies go
    EXPECT_EQ(tv::test::fileMode(store.scratch()), 0700); // and others lose their rights
}

TEST(Start, LauncherFolderFromTheCommandLine)
{
    // Only the first argument is read, split on "::". The second field is the folder, so "a::b::c"
    // gives "b". No "::", or no argument at all, gives an empty string.
    const std::pair<QStringList, QString> cases[] = {
        {{"toviread_client::/opt/toviread"}, "/opt/toviread"},
        {{"toviread_client::"}, ""},
        {{"anything"}, ""},
        {{}, ""},
        {{"a::b::c"}, "b"},
    };
    for (const auto &[arguments, folder] : cases)
        EXPECT_EQ(tv::frmStart::launcherFolder(arguments), folder) << qPrintable(arguments.join(' '));
}

} // namespace
