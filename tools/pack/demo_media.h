#pragma once

#include <QByteArray>
#include <QString>

// Pictures and sounds made for the demo data. Each returns "" or what went wrong.
namespace tv::pack {

// The login window's picture: 307 by 105 pixels (its picture box), a JPEG with a Chinese
// greeting. Needs a QGuiApplication (fonts).
QString drawLoginPicture(QByteArray *jpeg);

// text spoken by espeak-ng's Mandarin voice, encoded as MP3 by lame. The result is kept in a
// cache folder ($TOVIREAD_PACK_CACHE, else $XDG_CACHE_HOME/toviread-pack or
// ~/.cache/toviread-pack) and taken from there when the same text is spoken again.
QString speakMp3(const QString &text, QByteArray *mp3);

} // namespace tv::pack
