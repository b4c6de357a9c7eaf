#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

// Pictures and sounds made for the demo data.
namespace tv::pack {

// The login window's picture: 307 by 105 pixels (its picture box), a JPEG with a Chinese
// greeting. Needs a QGuiApplication (fonts).
Result<QByteArray> drawLoginPicture();

// text spoken by espeak-ng's Mandarin voice, encoded as MP3 by lame. The result is kept in a
// cache folder ($TOVIREAD_PACK_CACHE, else $XDG_CACHE_HOME/toviread-pack or
// ~/.cache/toviread-pack) and taken from there when the same text is spoken again.
Result<QByteArray> speakMp3(const QString &text);

} // namespace tv::pack
