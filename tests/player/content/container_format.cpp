/*
 * Builds and reads containers by hand. The data is XORed with the key stream in 102400-byte
 * chunks, then the key block follows, then the trailer. The trailer's text is XORed up to a clear
 * four-byte marker and ends in two bytes of trailer-plus-key length and four bytes of data length,
 * both big-endian. buildContainer is scrambleData followed by containerEnd. readContainer uses the
 * six length bytes to find the key block and undoes both XORs; XOR is its own inverse, so the same
 * functions scramble and unscramble.
 */
#include "tests/player/content/container_format.h"

#include "platform/ansi.h"

namespace tv::test {

QByteArray scrambleBuffer(QByteArray buffer, const QByteArray &keyBlock)
{
    // keyBlock must hold at least 2 bytes so that cycle is at least 1; readContainer refuses K
    // below 2.
    const qsizetype cycle = keyBlock.size() - 1;
    for (qsizetype j = 0; j < buffer.size(); ++j)
        buffer[j] = char(buffer[j] ^ keyBlock[0] ^ keyBlock[1 + j % cycle]);
    return buffer;
}

QByteArray scrambleData(const QByteArray &data, const QByteArray &keyBlock)
{
    QByteArray out;
    // Each chunk is scrambled on its own, so j restarts at 0 and byte 102400 uses k[1] again.
    for (qsizetype at = 0; at < data.size(); at += kFormatChunk)
        out += scrambleBuffer(data.mid(at, kFormatChunk), keyBlock);
    return out;
}

QByteArray patternKeyBlock(int length, int seed)
{
    QByteArray block(length, '\0');
    // readContainer takes K from this first byte, so the value written here is the block's own
    // length modulo 256.
    block[0] = char(length);
    for (int i = 1; i < length; ++i)
        block[i] = char((i * 37 + seed * 11 + (i * i) % 13) & 0xFF);
    return block;
}

QString fieldOf(const QString &text, const QString &padding)
{
    // fieldOf("abc") gives inner "3|abc" of 5 characters and so "5|3|abc". With padding "!!" the
    // inner is "3|abc!!" and the result "7|3|abc!!".
    const QString inner = QString::number(text.size()) + "|" + text + padding;
    return QString::number(inner.size()) + "|" + inner;
}

QString trailerOf(const QString &field1, const QString &field2, const QString &field3)
{
    return field1 + field2 + field3 + "12|4|XQDM~~~~~~";
}

QByteArray containerEnd(qint64 plainLength, const QByteArray &keyBlock,
                        const QString &trailerText)
{
    // After encoding, n counts bytes, not characters; the last 10 bytes are the marker and its six
    // padding characters.
    QByteArray trailer = tv::ansi::fromUnicode(trailerText);
    const qsizetype n = trailer.size();
    // tail covers the trailer and the key block together. For example, a 60-byte trailer with a
    // 100-byte key gives 160, so the file is L + 160 bytes.
    const qint64 tail = n + keyBlock.size();
    // Everything before the marker is scrambled and the four marker bytes are copied clear. The
    // six padding bytes are dropped in favour of the two tail bytes and the four length bytes.
    trailer = scrambleBuffer(trailer.left(n - 10), keyBlock) + trailer.mid(n - 10, 4);
    trailer += char((tail >> 8) & 0xFF);
    trailer += char(tail & 0xFF);
    trailer += char((plainLength >> 24) & 0xFF);
    trailer += char((plainLength >> 16) & 0xFF);
    trailer += char((plainLength >> 8) & 0xFF);
    trailer += char(plainLength & 0xFF);
    return keyBlock + trailer;
}

QByteArray buildContainer(const QByteArray &plain, const QByteArray &keyBlock,
                          const QString &trailerText)
{
    return scrambleData(plain, keyBlock) + containerEnd(plain.size(), keyBlock, trailerText);
}

std::optional<ContainerParts> readContainer(const QByteArray &container)
{
    const qsizetype f = container.size();
    if (f < 6)
        return {};
    const auto byte = [&](qsizetype at) { return qint64(uchar(container[at])); };
    const qint64 t = byte(f - 6) * 256 + byte(f - 5);
    const qint64 l = byte(f - 4) * 16777216 + byte(f - 3) * 65536 + byte(f - 2) * 256 + byte(f - 1);
    // L is both the data length and the offset of the key block, so L + t must equal the file size
    // exactly, and L must leave at least one byte for K.
    if (t >= 32768 || l >= 2147483648LL || l + t != f || l >= f)
        return {};
    const qint64 k = byte(l);
    // n is the trailer's length including its 10 fixed bytes, so below 10 there is no room for the
    // marker and lengths.
    const qint64 n = t - k;
    if (k < 2 || l + k > f || n < 10 || container.mid(f - 10, 4) != "XQDM")
        return {};
    ContainerParts parts;
    parts.keyBlock = container.mid(l, k);
    parts.plain = scrambleData(container.left(l), parts.keyBlock);
    // n - 6 drops the length bytes; its last four bytes are the marker, which was never scrambled.
    const QByteArray text = container.mid(f - n, n - 6);
    parts.trailerText = tv::ansi::toUnicode(scrambleBuffer(text.left(n - 10), parts.keyBlock)
                                            + text.mid(n - 10));
    return parts;
}

} // namespace tv::test
