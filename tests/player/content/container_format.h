#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The container format written out the plain way, byte by byte, for the tests: building
// containers the encoder had no part in, and reading the encoder's output without the decoder.
namespace tv::test {

inline constexpr qsizetype kFormatChunk = 102400;

// One buffer XORed with the key stream: b[j] ^= k[0] ^ k[1 + j mod (K-1)].
QByteArray scrambleBuffer(QByteArray buffer, const QByteArray &keyBlock);

// Data XORed chunk by chunk, the key index restarting at 1 every 102400 bytes.
QByteArray scrambleData(const QByteArray &data, const QByteArray &keyBlock);

// A key block of length bytes: byte 0 is length, the rest a fixed pattern from seed.
QByteArray patternKeyBlock(int length, int seed = 7);

// A trailer field: N + "|" + M + "|" + text + padding, counted in characters.
QString fieldOf(const QString &text, const QString &padding = {});

// The trailer text of four fields with the marker field last ("12|4|XQDM" and six padding
// characters that the length fields will overwrite).
QString trailerOf(const QString &field1, const QString &field2, const QString &field3);

// A container of plain data, key block and trailer text (code page 936, all four fields).
QByteArray buildContainer(const QByteArray &plain, const QByteArray &keyBlock,
                          const QString &trailerText);

// What follows the data of plainLength bytes: the key block and the trailer with its marker
// and length fields.
QByteArray containerEnd(qint64 plainLength, const QByteArray &keyBlock,
                        const QString &trailerText);

struct ContainerParts
{
    QByteArray plain;      // unscrambled
    QByteArray keyBlock;
    QString trailerText;   // unscrambled, without the length fields
};

// Reads a container by its layout: the length fields, the key block, the clear marker; no
// check of the trailer's fields. Empty when the layout does not hold.
std::optional<ContainerParts> readContainer(const QByteArray &container);

} // namespace tv::test
