#pragma once

#include <QByteArray>

class QRandomGenerator;

namespace tv::content {

// Container data is scrambled in chunks of this many bytes; the key stream restarts for each.
inline constexpr qsizetype kChunkSize = 102400;

// The scrambling key of one container. The key block is stored in the container as it is:
// k[0] holds its length K (100 to 200 when written here), k[1] to k[K-1] are random. A buffer
// b is scrambled by b[j] ^= k[0] ^ k[1 + j mod (K-1)], starting again at j = 0 for every
// buffer; scrambling and unscrambling are the same operation.
class KeyStream
{
public:
    // keyBlock needs at least two bytes; its first byte is used as k[0] as it stands.
    explicit KeyStream(QByteArray keyBlock);

    // A new key block of 100 to 200 bytes with uniformly drawn values.
    static KeyStream random(QRandomGenerator &rng);

    const QByteArray &keyBlock() const { return m_keyBlock; }

    // Applies the key stream to the first count bytes of buffer in place, key index from 1.
    void xorBlock(char *buffer, qsizetype count) const;

private:
    QByteArray m_keyBlock;
    // The stream for a whole number of key cycles and at least one chunk, computed once, so
    // that scrambling is a plain XOR of two buffers.
    QByteArray m_stream;
};

} // namespace tv::content
