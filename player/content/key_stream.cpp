#include "player/content/key_stream.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace tv::content {

namespace {

constexpr int kMinKeyLength = 100;
constexpr int kMaxKeyLength = 200;

// Sixteen bytes that the compiler XORs in one vector instruction (GCC and Clang vectors).
using Block = quint64 __attribute__((vector_size(16)));

// dst[i] ^= src[i] for count bytes, sixteen at a time, then the rest byte by byte.
void xorBytes(char *dst, const char *src, qsizetype count)
{
    qsizetype i = 0;
    for (; i + qsizetype(sizeof(Block)) <= count; i += sizeof(Block)) {
        Block a;
        Block b;
        std::memcpy(&a, dst + i, sizeof a);
        std::memcpy(&b, src + i, sizeof b);
        a ^= b;
        std::memcpy(dst + i, &a, sizeof a);
    }
    for (; i < count; ++i)
        dst[i] = char(dst[i] ^ src[i]);
}

} // namespace

KeyStream::KeyStream(QByteArray keyBlock) : m_keyBlock(std::move(keyBlock))
{
    Q_ASSERT(m_keyBlock.size() >= 2);
    const qsizetype cycle = m_keyBlock.size() - 1;
    const qsizetype cycles = (kChunkSize + cycle - 1) / cycle;
    m_stream.resize(cycle * cycles);
    const char k0 = m_keyBlock[0];
    char *out = m_stream.data();
    for (qsizetype i = 0; i < cycle; ++i)
        out[i] = char(k0 ^ m_keyBlock[1 + i]);
    for (qsizetype c = 1; c < cycles; ++c)
        std::memcpy(out + c * cycle, out, size_t(cycle));
}

KeyStream KeyStream::random(QRandomGenerator &rng)
{
    const int length = int(rng.bounded(kMinKeyLength, kMaxKeyLength + 1));
    QByteArray block(length, Qt::Uninitialized);
    block[0] = char(length);
    for (int i = 1; i < length; ++i)
        block[i] = char(rng.bounded(256));
    return KeyStream(std::move(block));
}

void KeyStream::xorBlock(char *buffer, qsizetype count) const
{
    // The stream holds whole key cycles, so repeating it continues the cycle exactly.
    const qsizetype period = m_stream.size();
    for (qsizetype done = 0; done < count; done += period)
        xorBytes(buffer + done, m_stream.constData(), std::min(period, count - done));
}

} // namespace tv::content
