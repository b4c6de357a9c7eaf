#pragma once

#include <QByteArray>
#include <QImage>

// GIF pictures for content: the page spreads and covers are GIFs, and Qt reads GIF but does
// not write it.
namespace tv::pack {

// The image as a GIF89a file: one frame, a global colour table of 256 entries (the image's
// colours when it has at most 256, otherwise a dithered palette), LZW-compressed. A null image
// gives an empty array.
QByteArray encodeGif(const QImage &image);

} // namespace tv::pack
