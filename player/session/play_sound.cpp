#include "player/session/play_sound.h"

#include "controls/download/fetch_when_missing.h"
#include "platform/media.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "player/session/content_list.h"

namespace tv {

void playSound(const QString &mp3, bkDLControl &downloader, MediaPlayer &player)
{
    // The name comes from a page command: one that could leave the sound folder plays nothing
    // and fetches nothing.
    if (!isSafeFileName(mp3)) {
        player.close();
        return;
    }
    const Store store = Store::current();
    const QString local = store.sound() + '/' + mp3;
    fetchWhenMissing(downloader, local,
                     Settings::current().downloadServer() + "download/sound/" + mp3,
                     store.sound());
    player.close();
    player.setUrl(local);
}

} // namespace tv
