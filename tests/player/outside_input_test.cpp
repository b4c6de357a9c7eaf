// Texts the player did not make itself, passed on: what the user typed into the link's
// fields, and sound names from page commands into the store.
#include "controls/download/bkdlcontrol.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/catalog/catalog_entry.h"
#include "player/catalog/frm_main.h"
#include "player/session/play_sound.h"
#include "tests/player/player_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using tv::test::PlayerEnvironment;

TEST(OutsideInput, UserFieldsOfTheLoginCannotShiftTheLinkFields)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    tv::test::LinkRecorder launcher;
    std::unique_ptr<tv::frmMain> catalog;
    tv::enterCatalog(catalog, "kid@home", "50%@x%40");
    // "%" and "@" escaped, nothing else: the launcher splits at "@" and gets four fields.
    ASSERT_EQ(launcher.commands(), QStringList{"enterMain@0@kid%40home@50%25%40x%2540"});
    EXPECT_EQ(launcher.commands().constFirst().split('@').size(), 4);
}

TEST(OutsideInput, SoundNamesStayInTheSoundFolder)
{
    PlayerEnvironment env;
    ASSERT_TRUE(env.server()->isRunning()) << qPrintable(env.server()->error());
    const tv::Store store = tv::Store::current();
    ASSERT_TRUE(store.createFolders());
    // A sound the user has elsewhere, and one the server holds beside the sound folder.
    {
        QFile secret(env.drive() + "/secret.mp3");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("private");
    }
    ASSERT_TRUE(env.data().write("download/other.mp3", "served"));
    // A sound already fetched plays without asking the server (fetching is the catalog
    // window's test).
    {
        QFile kept(store.sound() + "/kept.mp3");
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
    }

    tv::bkDLControl downloader;
    tv::MediaPlayer player;
    const struct
    {
        QString mp3;
        QString played; // the player's address afterwards
    } cases[] = {
        {"../../secret.mp3", ""},
        {"../../../" + QDir(env.drive()).dirName() + "/secret.mp3", ""},
        {"..\\other.mp3", ""},
        {env.drive() + "/secret.mp3", ""},
        {"..", ""},
        {"", ""},
        {"kept.mp3", store.sound() + "/kept.mp3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.mp3));
        player.setUrl(store.sound() + "/before.mp3");
        env.server()->clearLog();
        tv::playSound(c.mp3, downloader, player);
        EXPECT_EQ(player.url(), c.played);
        // Nothing is asked of the server.
        EXPECT_TRUE(env.server()->requests().isEmpty());
    }
    EXPECT_EQ(QDir(store.sound()).entryList(QDir::Files), QStringList{"kept.mp3"});
}

} // namespace
