#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The system's ANSI code page is code page 936 (GBK). Texts that the original measured or
// stored as ANSI bytes go through these conversions.
namespace tv::ansi {

// Unicode to code page 936. A character the code page cannot hold becomes "?", as the
// Windows conversion does.
QByteArray fromUnicode(const QString &text);

// Code page 936 to Unicode. A byte sequence that is not valid becomes U+FFFD.
QString toUnicode(const QByteArray &bytes);

// Number of bytes text takes in code page 936 (the original's LenB of an ANSI string).
qsizetype byteLength(const QString &text);

} // namespace tv::ansi
