// The launcher's link commands and the background content sync they start, against the
// reference servers.
#include "tests/launcher/launcher_fixture.h"

#include "platform/process.h"
#include "platform/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace tv::test {

namespace {

// Room for requests that must not come once what was awaited has happened: the launcher
// runs the next entry at once.
constexpr int kNothingMoreMs = 1000;
// The player watch's period with room for one tick.
constexpr int kWatchPeriodMs = 5500;

class LauncherSync : public LauncherFixture
{
protected:
    void SetUp() override
    {
        LauncherFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *name : {"a01.tovi", "a02.tovi", "a03.tovi", "ok.tovi"})
            ASSERT_TRUE(data().write(QString("download/res/") + name, QByteArray(2000, 'r')));
        ASSERT_TRUE(data().write("download/sound/s1.mp3", QByteArray(300, 's')));
        ASSERT_TRUE(data().write("download/sound/s2.mp3", QByteArray(400, 's')));
        ASSERT_TRUE(data().write("download/sound/s3.mp3", QByteArray(500, 's')));
        ASSERT_TRUE(data().write("client/content/7.txt", "s1.mp3||0;\r\ns2.mp3||0;s3.mp3||0;"));
        ASSERT_TRUE(data().write("client/content/all.txt", "a03.tovi||1||x;"));
        ASSERT_TRUE(data().write("client/cover_list.txt", "b01;b02;"));
        for (const char *name : {"b01m.gif", "b01d.gif", "b02m.gif", "b02d.gif"})
            ASSERT_TRUE(data().write(QString("images/cover_image/") + name, "GIF"));
        startLauncherAndWait();
        server().clearLog();
    }

    // The resource files requested from the download server, in order.
    QStringList resRequests() const
    {
        QStringList names;
        for (const LoggedRequest &r : server().requests()) {
            if (r.server == "download" && r.path.startsWith("/download/res/"))
                names << r.path.mid(int(strlen("/download/res/")));
        }
        return names;
    }
    QStringList resFiles() const
    {
        return QDir(storeRoot() + "/res").entryList(QDir::Files, QDir::Name);
    }
    // Sends a resource list and waits until the files it fetches are in the store. The server
    // logs a request when it arrives; the file lands under its name only once the whole answer
    // is written, so the requests alone do not show it.
    void runList(const QString &command, const QStringList &fetched)
    {
        ASSERT_EQ(sendLink(command), 0);
        waitUntil(
            [&] {
                const QStringList files = resFiles();
                return std::all_of(fetched.begin(), fetched.end(),
                                   [&](const QString &name) { return files.contains(name); });
            },
            30000);
        wait::waitMs(kNothingMoreMs);
    }
};

TEST_F(LauncherSync, ResourceListsFetchWhatIsMissing)
{
    struct Case
    {
        const char *what;
        QStringList present; // files already in res, of any size
        QString command;
        QStringList fetched;
    } cases[] = {
        {"list with final separator", {}, "downloadRes@@a01.tovi||3;a02.tovi||1;@",
         {"a01.tovi", "a02.tovi"}},
        {"missing final separator", {}, "downloadRes@@a01.tovi||3;a02.tovi||1@", {"a01.tovi"}},
        {"existing file untouched", {"a01.tovi"}, "downloadRes@@a01.tovi||3;a02.tovi||1;@",
         {"a02.tovi"}},
        {"general list", {}, "downloadRes@@@", {"a03.tovi"}},
        {"list from an address", {},
         "downloadRes@" + server().clientBase() + "update_content/getContent1.jsp@@",
         {"a03.tovi"}},
        {"names that leave the folder", {},
         QString("downloadRes@@../a01.tovi||1;a\\a02.tovi||1;a/b.tovi||1;..;;ok.tovi||1;@"),
         {"ok.tovi"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(storeRoot() + "/res").removeRecursively();
        QDir().mkpath(storeRoot() + "/res");
        for (const QString &name : c.present)
            writeDriveFile("toviread/res/" + name, "x");
        server().clearLog();

        runList(c.command, c.fetched);
        EXPECT_EQ(resRequests(), c.fetched);
        QStringList expected = c.present + c.fetched;
        expected.sort();
        EXPECT_EQ(resFiles(), expected);
        for (const QString &name : c.present)
            EXPECT_EQ(QFileInfo(storeRoot() + "/res/" + name).size(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(drive() + "/toviread/a01.tovi"));
}

// A file whose answer is slow lands well after its request has arrived; the list is over
// only then.
TEST_F(LauncherSync, ASlowFileLandsAfterItsRequest)
{
    ASSERT_TRUE(server().setFault("download/res/a02.tovi", "delay:1500"));
    runList("downloadRes@@a01.tovi||1;a02.tovi||1;@", {"a01.tovi", "a02.tovi"});
    EXPECT_EQ(resRequests(), (QStringList{"a01.tovi", "a02.tovi"}));
    EXPECT_EQ(resFiles(), (QStringList{"a01.tovi", "a02.tovi"}));
}

TEST_F(LauncherSync, GeneralListIsPostedWithTheBodyZero)
{
    runList("downloadRes@@@", {"a03.tovi"});
    const QList<LoggedRequest> posted = requestsTo("//update_content/getContent1.jsp");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().method, "POST");
    EXPECT_EQ(posted.first().body, "0");
    EXPECT_EQ(posted.first().query, "");
}

TEST_F(LauncherSync, StopFlagStopsTheNextListUntilCleared)
{
    // A stop with no list running stops the next list before its first entry, once.
    EXPECT_EQ(sendLink("stopDownload@1@@"), 0);
    runList("downloadRes@@a01.tovi||3;a02.tovi||1;@", {});
    EXPECT_TRUE(resRequests().isEmpty());
    runList("downloadRes@@a01.tovi||3;@", {"a01.tovi"});
    EXPECT_EQ(resRequests(), QStringList{"a01.tovi"});

    // A stop cleared in between stops nothing.
    server().clearLog();
    EXPECT_EQ(sendLink("stopDownload@1@@"), 0);
    EXPECT_EQ(sendLink("stopDownload@0@@"), 0);
    runList("downloadRes@@a02.tovi||1;@", {"a02.tovi"});
    EXPECT_EQ(resRequests(), QStringList{"a02.tovi"});
}

TEST_F(LauncherSync, StopDuringAListEndsItAfterTheCurrentFile)
{
    ASSERT_TRUE(server().setFault("download/res/a01.tovi", "delay:3000"));
    ASSERT_EQ(sendLink("downloadRes@@a01.tovi||1;a02.tovi||1;a03.tovi||1;@"), 0);
    ASSERT_TRUE(waitUntil([&] { return !resRequests().isEmpty(); }, 20000));
    EXPECT_EQ(sendLink("stopDownload@1@@"), 0);
    ASSERT_TRUE(waitUntil([&] { return resFiles().contains("a01.tovi"); }, 20000));
    wait::waitMs(kNothingMoreMs);
    EXPECT_EQ(resRequests(), QStringList{"a01.tovi"});
    EXPECT_EQ(resFiles(), QStringList{"a01.tovi"});
}

TEST_F(LauncherSync, SecondListDuringAListRunsInsideItAndCancelsTheCurrentFile)
{
    ASSERT_TRUE(server().setFault("download/res/a01.tovi", "delay:4000"));
    ASSERT_EQ(sendLink("downloadRes@@a01.tovi||1;a02.tovi||1;@"), 0);
    ASSERT_TRUE(waitUntil([&] { return !resRequests().isEmpty(); }, 20000));
    ASSERT_EQ(sendLink("downloadRes@@a03.tovi||1;@"), 0);
    ASSERT_TRUE(waitUntil([&] { return resRequests().size() >= 3; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return resFiles().contains("a02.tovi"); }, 20000));
    wait::waitMs(kNothingMoreMs);
    EXPECT_EQ(resRequests(), (QStringList{"a01.tovi", "a03.tovi", "a02.tovi"}));
    // The cancelled file stays missing until a later run.
    EXPECT_EQ(resFiles(), (QStringList{"a02.tovi", "a03.tovi"}));
}

TEST_F(LauncherSync, OtherListsFetchMissingFilesAndFilesOfAnotherSize)
{
    writeDriveFile("toviread/sound/s1.mp3", QByteArray(10, 'o')); // other size: fetched again
    writeDriveFile("toviread/sound/s3.mp3", QByteArray(500, 'o')); // same size: kept
    const QString command = "downloadOther@" + server().clientBase()
        + "update_content/getContent1.jsp?index=7@sound@d:\\toviread\\sound";
    EXPECT_EQ(sendLink(command), 0); // the list runs before the answer

    QStringList soundRequests;
    for (const LoggedRequest &r : server().requests()) {
        if (r.path.startsWith("/download/sound/"))
            soundRequests << r.path.mid(int(strlen("/download/sound/")));
    }
    // s1: size query, then the file; s2: the file; s3: the size query only.
    EXPECT_EQ(soundRequests, (QStringList{"s1.mp3", "s1.mp3", "s2.mp3", "s3.mp3"}));
    EXPECT_EQ(QFileInfo(storeRoot() + "/sound/s1.mp3").size(), 300);
    EXPECT_EQ(QFileInfo(storeRoot() + "/sound/s2.mp3").size(), 400);
    QFile kept(storeRoot() + "/sound/s3.mp3");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(500, 'o'));
}

TEST_F(LauncherSync, CommandNamesAreComparedWithCaseAndBadStringsAreHarmless)
{
    const qsizetype before = players().size();
    for (const QString &command : {QString("RUNMAIN@@@"), QString("runMain"),
                                   QString("stopDownload@x@@"), QString("stopDownload@99999@@"),
                                   QString("nothing@@@"), QString(""), QString("@@@@@@")})
        EXPECT_EQ(sendLink(command), 0) << qPrintable(command);
    wait::waitMs(500);
    EXPECT_EQ(players().size(), before);
    // A bad stop value left no stop behind.
    runList("downloadRes@@a01.tovi||3;@", {"a01.tovi"});
    EXPECT_EQ(resRequests(), QStringList{"a01.tovi"});

    EXPECT_EQ(sendLink("runMain@@@"), 0);
    EXPECT_TRUE(waitUntil([&] { return players().size() == before + 1; }, 20000));
}

TEST_F(LauncherSync, ExitRequestIsPostedOnceAfterThePlayerIsKilled)
{
    ASSERT_EQ(sendLink("enterMain@0@user 1@p&ss=中"), 0);
    ASSERT_FALSE(players().isEmpty());
    // The watch looks every 5 seconds and sees the player alive: nothing is posted. A tick
    // shows nowhere, so this one wait lasts a whole watch period.
    wait::waitMs(kWatchPeriodMs);
    EXPECT_TRUE(requestsTo("//exit.jsp").isEmpty());

    QElapsedTimer clock;
    clock.start();
    process::end(players().constLast().pid);
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("//exit.jsp").isEmpty(); }, 20000));
    // Within 5 seconds, with room for the request itself and the test's polling.
    EXPECT_LE(clock.elapsed(), 7000);
    // The next watch tick would post again: one whole period shows it does not.
    wait::waitMs(kWatchPeriodMs);
    const QList<LoggedRequest> posted = requestsTo("//exit.jsp");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().method, "POST");
    EXPECT_EQ(posted.first().body, "0");
    // The log shows no password; that it is the right one shows in the session it ends
    // (LinkSafety).
    EXPECT_EQ(posted.first().query, "userType=0&keynumber=user%201&pass=***");
    EXPECT_EQ(sendLink("nothing@@@"), 0); // still running
}

TEST_F(LauncherSync, CoverJobFetchesBothPicturesOfEveryNameOnce)
{
    // The job runs 5 seconds after the start; the fixture's start took part of that.
    ASSERT_TRUE(waitUntil(
        [&] {
            return requestsTo("/images/cover_image/d.gif").size() == 1;
        },
        30000));
    QStringList covers;
    for (const LoggedRequest &r : server().requests()) {
        if (r.path.startsWith("/images/cover_image/"))
            covers << r.path.mid(int(strlen("/images/cover_image/")));
    }
    EXPECT_EQ(covers, (QStringList{"b01m.gif", "b01d.gif", "b02m.gif", "b02d.gif", "m.gif",
                                   "d.gif"}));
    EXPECT_EQ(QDir(storeRoot() + "/pic").entryList(QDir::Files, QDir::Name),
              (QStringList{"b01d.gif", "b01m.gif", "b02d.gif", "b02m.gif"}));
}

} // namespace

} // namespace tv::test
