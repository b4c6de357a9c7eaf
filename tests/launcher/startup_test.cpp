// The launcher's start-up: store folders, signed program files, the player start, the
// hand-over of a second start.
#include "tests/launcher/launcher_fixture.h"

#include "platform/store.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace tv::test {

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString binFolder()
{
    return QFileInfo(binDir()).canonicalFilePath();
}

using LauncherStartUp = LauncherFixture;

TEST_F(LauncherStartUp, FreshDriveInstallsBothProgramsAndStartsThePlayer)
{
    // Slow answers keep the window up long enough to be seen.
    ASSERT_TRUE(server().setFault("download/common/", "delay:1500"));
    QProcess &launcher = startLauncher();
    bool seen = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            seen = seen || (hasDisplay() && showsWindow(launcher));
            return !players().isEmpty();
        },
        30000));
    if (hasDisplay()) {
        EXPECT_TRUE(seen) << "the window was not visible while the programs downloaded";
    }

    for (const char *folder : {"", "/res", "/sound", "/pic", "/temp"})
        EXPECT_TRUE(QFileInfo(storeRoot() + folder).isDir()) << folder;

    // The extractor and the player, each with its signature beside it.
    QStringList programRequests;
    for (const LoggedRequest &r : server().requests()) {
        if (r.server == "download")
            programRequests << r.method + ' ' + QString(r.path).replace("//", "/");
    }
    EXPECT_EQ(programRequests, (QStringList{
                                   "GET /download/common/pass.dll",
                                   "GET /download/common/pass.dll.sig",
                                   "GET /download/common/toviread.dll",
                                   "GET /download/common/toviread.dll.sig",
                               }));

    const QString player = storeRoot() + "/toviread.dll";
    EXPECT_EQ(contentOf(player), playerProgram());
    EXPECT_TRUE(QFileInfo(player).isExecutable());
    EXPECT_TRUE(QFileInfo(storeRoot() + "/pass.dll").isExecutable());
    EXPECT_TRUE(QDir(storeRoot()).entryList({".update-*"}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());

    ASSERT_EQ(players().size(), 1);
    EXPECT_EQ(players().first().arguments, QStringList{"toviread_client::" + binFolder()});

    // Then the window goes and the cover list is asked for with an empty body.
    ASSERT_TRUE(waitUntil(
        [&] { return !requestsTo("//update_content/getSmallPicContent.jsp").isEmpty(); },
        30000));
    const LoggedRequest cover = requestsTo("//update_content/getSmallPicContent.jsp").first();
    EXPECT_EQ(cover.method, "POST");
    EXPECT_EQ(cover.body, "");
    if (hasDisplay()) {
        EXPECT_FALSE(showsWindow(launcher));
    }
    EXPECT_EQ(launcher.state(), QProcess::Running);
}

// Asked to end from outside (as the player's close asks it first), the launcher ends at once
// and takes its lock and its link socket with it.
TEST_F(LauncherStartUp, AskedToEndItLeavesNoLockOrLinkBehind)
{
    QProcess &launcher = startLauncherAndWait();
    const QString run = environment().value("XDG_RUNTIME_DIR");
    const auto entries = [&] {
        return QDir(run).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                   | QDir::NoDotAndDotDot);
    };
    ASSERT_FALSE(entries().isEmpty()) << "no lock or link while running";
    ::kill(pid_t(launcher.processId()), SIGTERM);
    ASSERT_TRUE(launcher.waitForFinished(5000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(entries(), QStringList());
    EXPECT_NE(sendLink("nothing@@@"), 0); // nobody answers the link any more
}

TEST_F(LauncherStartUp, AddressesArriveAsWrittenWithTheirDoubledSlash)
{
    // The extractor's address has one "/" after the host; the player's addresses (size query,
    // file, signature) and the cover list's have two.
    writeDriveFile("toviread/toviread.dll", "old");
    startLauncherAndWait();
    EXPECT_EQ(exactPaths("download"), (QStringList{
                                          "GET /download/common/pass.dll",
                                          "GET /download/common/pass.dll.sig",
                                          "GET //download/common/toviread.dll",
                                          "GET //download/common/toviread.dll",
                                          "GET //download/common/toviread.dll.sig",
                                      }));
    EXPECT_EQ(exactPaths("client"),
              QStringList{"POST //update_content/getSmallPicContent.jsp"});
}

TEST_F(LauncherStartUp, PlayerOfTheServersSizeIsNotFetchedAndNoWindowShows)
{
    // Same size, other content: the size alone decides.
    QByteArray installed = playerProgram();
    installed[installed.size() - 1] = char(installed.back() ^ 0x55);
    writeDriveFile("toviread/toviread.dll", installed);
    writeDriveFile("toviread/pass.dll", "#!/bin/sh\n");

    QProcess &launcher = startLauncher();
    bool seen = false;
    EXPECT_TRUE(waitUntil(
        [&] {
            seen = seen || (hasDisplay() && showsWindow(launcher));
            return !requestsTo("//update_content/getSmallPicContent.jsp").isEmpty();
        },
        30000));
    EXPECT_FALSE(seen);

    // Only the size query reached the player's address.
    EXPECT_EQ(requestsTo("//download/common/toviread.dll").size(), 1);
    EXPECT_TRUE(requestsTo("//download/common/toviread.dll.sig").isEmpty());
    EXPECT_TRUE(requestsTo("/download/common/pass.dll").isEmpty());
    EXPECT_EQ(contentOf(storeRoot() + "/toviread.dll"), installed);
    EXPECT_EQ(players().size(), 1);
}

TEST_F(LauncherStartUp, OnlyAPlayerSignedWithTheUpdateKeyReplacesTheInstalledOne)
{
    const QByteArray installed = playerProgram();
    const QByteArray offered = playerProgram() + QByteArray(1000, 'n'); // another size
    const QByteArray extractor = "#!/bin/sh\nexit 0\n";
    const QString player = "toviread.dll";
    struct Case
    {
        const char *what;
        QByteArray served;
        QByteArray sig;
        const char *fault; // on the player's address, "" for none
        bool replaced;
    } cases[] = {
        {"no signature", offered, {}, "", false},
        {"signed with another key", offered, signWithOtherKey(player, offered), "", false},
        {"signature of other bytes", offered, signWithUpdateKey(player, installed), "", false},
        {"truncated signature", offered, signWithUpdateKey(player, offered).left(32), "", false},
        {"download cut short", offered, signWithUpdateKey(player, offered), "truncate:5000",
         false},
        {"server error", offered, signWithUpdateKey(player, offered), "status:500", false},
        {"signed as another program file", offered, signWithUpdateKey("pass.dll", offered), "",
         false},
        {"the signed extractor served as the player", extractor,
         signWithUpdateKey("pass.dll", extractor), "", false},
        {"signed with the update key", offered, signWithUpdateKey(player, offered), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeDriveFile("toviread/toviread.dll", installed);
        writeDriveFile("toviread/pass.dll", "#!/bin/sh\n");
        serveProgram("toviread.dll", c.served, c.sig);
        ASSERT_TRUE(server().clearFaults());
        if (*c.fault) {
            ASSERT_TRUE(server().setFault("download/common/toviread.dll", c.fault));
        }
        const qsizetype runsBefore = players().size();
        server().clearLog();

        QProcess &launcher = startLauncherAndWait();
        EXPECT_EQ(requestsTo("//download/common/toviread.dll").size(), 2); // size, then file
        EXPECT_EQ(contentOf(storeRoot() + "/toviread.dll"), c.replaced ? offered : installed);
        EXPECT_TRUE(QFileInfo(storeRoot() + "/toviread.dll").isExecutable());
        EXPECT_TRUE(QDir(storeRoot()).entryList({".update-*"}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
        // Whichever file is installed is started.
        EXPECT_EQ(players().size(), runsBefore + 1);

        launcher.kill();
        launcher.waitForFinished(5000);
    }
}

// A validly signed older player (replayed with its signature) never replaces a newer one:
// the served version must be above the one recorded at the last install, and a store with no
// record, or a damaged one, counts as version 0.
TEST_F(LauncherStartUp, APlayerReplacesTheInstalledOneOnlyWithAHigherVersion)
{
    const QByteArray installed = playerProgram();
    const QByteArray offered = playerProgram() + QByteArray(1000, 'o'); // another size
    const QString player = "toviread.dll";
    const Store store(drive());
    struct Case
    {
        const char *what;
        QByteArray record; // the record's contents, none when empty
        int served;
        bool replaced;
        int recordedAfter;
        bool present = true; // the installed file is there
    } cases[] = {
        {"an older version", "3\n", 2, false, 3},
        {"the installed version", "3\n", 3, false, 3},
        {"a newer version", "3\n", 4, true, 4},
        {"no record, version 1", {}, 1, true, 1},
        {"a damaged record", "3", 1, true, 1},
        {"the installed version, its file gone", "3\n", 3, true, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeDriveFile("toviread/toviread.dll", installed);
        if (!c.present)
            QFile::remove(storeRoot() + "/toviread.dll");
        writeDriveFile("toviread/pass.dll", "#!/bin/sh\n");
        QFile::remove(storeRoot() + "/toviread.dll.version");
        if (!c.record.isEmpty())
            writeDriveFile("toviread/toviread.dll.version", c.record);
        serveProgram(player, offered, signWithUpdateKey(player, offered, c.served));
        const qsizetype runsBefore = players().size();
        server().clearLog();

        QProcess &launcher = startLauncherAndWait();
        EXPECT_EQ(requestsTo("//download/common/toviread.dll.sig").size(), 1);
        EXPECT_EQ(contentOf(storeRoot() + "/toviread.dll"), c.replaced ? offered : installed);
        EXPECT_TRUE(QFileInfo(storeRoot() + "/toviread.dll").isExecutable());
        EXPECT_EQ(store.programVersion(player), c.recordedAfter);
        EXPECT_TRUE(QDir(storeRoot()).entryList({".update-*"}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
        // Installed or not, the player in the store is started.
        EXPECT_EQ(players().size(), runsBefore + 1);

        launcher.kill();
        launcher.waitForFinished(5000);
    }
}

TEST_F(LauncherStartUp, SecondStartHandsOverToTheFirst)
{
    QProcess &first = startLauncherAndWait();
    ASSERT_EQ(players().size(), 1);

    QProcess &second = startLauncher();
    ASSERT_TRUE(second.waitForFinished(60000))
        << "the second launcher did not end; players started: " << players().size();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The first one started one more player; the second made the size query first.
    ASSERT_TRUE(waitUntil([&] { return players().size() == 2; }, 30000));
    EXPECT_EQ(players().at(1).arguments, QStringList{"toviread_client::" + binFolder()});
    EXPECT_EQ(requestsTo("//download/common/toviread.dll").size(), 2);
    EXPECT_EQ(requestsTo("//update_content/getSmallPicContent.jsp").size(), 1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(LauncherStartUp, LauncherEndedFromOutsideLeavesNothingThatBlocksTheNextStart)
{
    QProcess &first = startLauncherAndWait();
    first.kill(); // what the player's close does to it
    first.waitForFinished(5000);

    QProcess &next = startLauncherAndWait();
    EXPECT_EQ(players().size(), 2);
    EXPECT_EQ(next.state(), QProcess::Running);
    EXPECT_EQ(sendLink("runMain@@@"), 0);
    EXPECT_TRUE(waitUntil([&] { return players().size() == 3; }, 20000));
}

} // namespace

} // namespace tv::test
