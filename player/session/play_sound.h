#pragma once

#include <QString>

namespace tv {

class bkDLControl;
class MediaPlayer;

// Makes sure the sound mp3 is in the store's sound folder (fetching it with downloader when
// missing) and hands it to player, which starts playing it. A sound that cannot be fetched is
// still handed over; the player then plays nothing. A name that is not a plain file name
// (isSafeFileName) only stops the player.
void playSound(const QString &mp3, bkDLControl &downloader, MediaPlayer &player);

} // namespace tv
