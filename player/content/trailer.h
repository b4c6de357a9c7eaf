#pragma once

#include <QByteArray>
#include <QString>

class QRandomGenerator;

namespace tv::content {

// The end of a container: the trailer text (scrambled), then "XQDM" in the clear, then n + K
// as 16 bits and the plain data's length L as 32 bits, both big-endian. n counts the whole
// trailer; the marker and the two numbers take its last ten bytes.
inline constexpr char kMarker[] = "XQDM";
inline constexpr qsizetype kLengthFieldsSize = 6;
inline constexpr qsizetype kTrailerFixedSize = 10; // marker and length fields

// The trailer of a new container in code page 936 bytes, before scrambling and before the
// length fields overwrite its last six bytes: the key text padded to 20, the plain file's
// path, a filler of 10 to 20 random characters, and the marker padded to 10.
QByteArray makeTrailer(const QString &keyText, const QString &plainPath, QRandomGenerator &rng);

// True when the fourth field of an unscrambled trailer text (the trailer without its length
// fields) is exactly the marker. The other fields are read over and not checked.
bool hasMarker(const QByteArray &trailerText);

} // namespace tv::content
