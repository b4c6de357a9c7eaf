/*
 * Streams a BLAKE2sp hash: Blake2sp deals 64-byte input blocks in turn to eight Blake2s leaf
 * states, and final() hashes each leaf's digest, in leaf order, with a root state whose digest is
 * the result. Both classes hold their latest full block back until more input arrives, because
 * only the last block of a node may be compressed with the final flag. update may be called any
 * number of times before final().
 */
#include "rar/rar5/blake2sp.h"

#include <algorithm>
#include <cstring>

namespace tv::rar::rar5 {

namespace {

constexpr std::array<std::uint32_t, 8> kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                              0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::uint8_t kSigma[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// n must lie in 1..31, since a shift by 32 is undefined; every call here passes 16, 12, 8 or 7.
constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Little-endian: bytes 01 02 03 04 load as 0x04030201.
std::uint32_t load32(const std::uint8_t *p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16
           | std::uint32_t{p[3]} << 24;
}

constexpr int kLeaves = 8;

} // namespace

Blake2s::Blake2s(std::uint32_t nodeOffset, std::uint8_t nodeDepth, bool lastNode)
    : m_h(kIv), m_lastNode(lastNode)
{
    // Parameter block: digest 32, no key, fanout 8, depth 2, leaf length 0, node offset,
    // node depth, inner length 32, no salt or personalisation.
    m_h[0] ^= 32u | (8u << 16) | (2u << 24);
    // Leaves pass offsets 0 to 7; the root passes 0.
    m_h[2] ^= nodeOffset;
    // Node depth goes in byte 2 and the inner length 32 in byte 3 of this word.
    m_h[3] ^= (std::uint32_t{nodeDepth} << 16) | (32u << 24);
}

void Blake2s::compress(const std::uint8_t *block, bool last)
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = load32(block + 4 * i);
    std::uint32_t v[16];
    std::copy(m_h.begin(), m_h.end(), v);
    std::copy(kIv.begin(), kIv.end(), v + 8);
    // The counter is the number of input bytes taken so far, this block included, split into its
    // low and high words.
    v[12] ^= static_cast<std::uint32_t>(m_counter);
    v[13] ^= static_cast<std::uint32_t>(m_counter >> 32);
    // The final flag inverts v[14]; the last-node flag also inverts v[15], which is set for leaf 7
    // and for the root.
    if (last) {
        v[14] = ~v[14];
        if (m_lastNode)
            v[15] = ~v[15];
    }
    auto g = [&v, &m](int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
        v[a] = v[a] + v[b] + x;
        v[d] = rotr(v[d] ^ v[a], 16);
        v[c] = v[c] + v[d];
        v[b] = rotr(v[b] ^ v[c], 12);
        v[a] = v[a] + v[b] + y;
        v[d] = rotr(v[d] ^ v[a], 8);
        v[c] = v[c] + v[d];
        v[b] = rotr(v[b] ^ v[c], 7);
    };
    // One round per kSigma row: four column steps, then four diagonal steps.
    for (const auto &s : kSigma) {
        g(0, 4, 8, 12, m[s[0]], m[s[1]]);
        g(1, 5, 9, 13, m[s[2]], m[s[3]]);
        g(2, 6, 10, 14, m[s[4]], m[s[5]]);
        g(3, 7, 11, 15, m[s[6]], m[s[7]]);
        g(0, 5, 10, 15, m[s[8]], m[s[9]]);
        g(1, 6, 11, 12, m[s[10]], m[s[11]]);
        g(2, 7, 8, 13, m[s[12]], m[s[13]]);
        g(3, 4, 9, 14, m[s[14]], m[s[15]]);
    }
    // Both halves of the working state fold back into the chaining value.
    for (int i = 0; i < 8; ++i)
        m_h[i] ^= v[i] ^ v[i + 8];
}

void Blake2s::update(const std::uint8_t *data, std::size_t size)
{
    // The last block is kept back: it must be compressed with the final flag.
    while (size > 0) {
        // A buffered full block is compressed only once more data follows, so it is never the last
        // block.
        if (m_fill == kBlock) {
            m_counter += kBlock;
            compress(m_buffer.data(), false);
            m_fill = 0;
        }
        if (m_fill == 0) {
            // Testing size > kBlock leaves at least one byte, possibly a whole block, for the
            // buffer: 128 bytes into an empty buffer compress one block directly and buffer the
            // second.
            while (size > kBlock) {
                m_counter += kBlock;
                compress(data, false);
                data += kBlock;
                size -= kBlock;
            }
        }
        const std::size_t piece = std::min(size, kBlock - m_fill);
        std::memcpy(m_buffer.data() + m_fill, data, piece);
        m_fill += piece;
        data += piece;
        size -= piece;
    }
}

Blake2s::Digest Blake2s::final()
{
    // Only the real bytes of the zero-padded last block count; with no input at all the counter
    // stays 0 and one padded block is compressed.
    m_counter += m_fill;
    std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_fill), m_buffer.end(), 0);
    compress(m_buffer.data(), true);
    Digest out{};
    // The digest is the eight state words written little-endian.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = static_cast<std::uint8_t>(m_h[i] >> (8 * k));
    return out;
}

// Only leaf 7 carries the last-node flag at depth 0.
Blake2sp::Blake2sp()
    : m_leaves{Blake2s(0, 0, false), Blake2s(1, 0, false), Blake2s(2, 0, false),
               Blake2s(3, 0, false), Blake2s(4, 0, false), Blake2s(5, 0, false),
               Blake2s(6, 0, false), Blake2s(7, 0, true)}
{
}

void Blake2sp::update(const std::uint8_t *data, std::size_t size)
{
    // Block i of the input goes to leaf i % 8. Whole stripes of 8 blocks are dealt out
    // directly; a partial stripe waits in m_stripe. A full stripe is also held back until more
    // data comes, so each leaf keeps its own last block for final().
    const std::size_t stripe = m_stripe.size();
    while (size > 0) {
        // A full stripe is dealt out only when more input follows, so each leaf keeps a block for
        // final().
        if (m_fill == stripe) {
            for (int i = 0; i < kLeaves; ++i)
                m_leaves[i].update(m_stripe.data() + i * Blake2s::kBlock, Blake2s::kBlock);
            m_fill = 0;
        }
        if (m_fill == 0) {
            // With a 512-byte stripe, 1024 bytes into an empty stripe deal one stripe directly and
            // keep the other buffered.
            while (size > stripe) {
                for (int i = 0; i < kLeaves; ++i)
                    m_leaves[i].update(data + i * Blake2s::kBlock, Blake2s::kBlock);
                data += stripe;
                size -= stripe;
            }
        }
        const std::size_t piece = std::min(size, stripe - m_fill);
        std::memcpy(m_stripe.data() + m_fill, data, piece);
        m_fill += piece;
        data += piece;
        size -= piece;
    }
}

Blake2s::Digest Blake2sp::final()
{
    // Leaf i gets bytes 64i to 64i + 63 of the leftover stripe: with m_fill 100, leaf 0 gets 64,
    // leaf 1 gets 36, and the rest get nothing.
    for (int i = 0; i < kLeaves; ++i) {
        const std::size_t start = static_cast<std::size_t>(i) * Blake2s::kBlock;
        if (m_fill > start)
            m_leaves[i].update(m_stripe.data() + start,
                               std::min(Blake2s::kBlock, m_fill - start));
    }
    // The root uses offset 0 and depth 1, carries the last-node flag, and hashes the eight 32-byte
    // leaf digests, 256 bytes in all.
    Blake2s root(0, 1, true);
    for (auto &leaf : m_leaves) {
        const Blake2s::Digest d = leaf.final();
        root.update(d.data(), d.size());
    }
    return root.final();
}

} // namespace tv::rar::rar5
