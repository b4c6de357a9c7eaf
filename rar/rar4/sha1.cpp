/*
 * Implements SHA-1 with a 64-byte carry buffer for partial input. process() tops up the buffer,
 * hashes it once it is full, hashes whole blocks directly from the caller's data, and keeps the
 * tail for later. When asked to rewrite, process() stores each directly hashed block's final 16
 * schedule words back over that block, low byte first in each word; update() never asks it to.
 * digest() pads a copy of the object, so hashing can continue afterwards.
 */
#include "rar/rar4/sha1.h"

#include <bit>
#include <cstring>

namespace tv::rar {

// Loads the block as big-endian words and runs 80 rounds while keeping only a 16-word circular
// schedule: word i overwrites w[i & 15]. On return, w therefore holds words 64 to 79.
void Sha1::transform(const std::uint8_t *block, std::array<std::uint32_t, 16> &w)
{
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(block[4 * i]) << 24 | block[4 * i + 1] << 16
               | block[4 * i + 2] << 8 | block[4 * i + 3];
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        if (i >= 16)
            w[i & 15] = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i & 15];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = t;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void Sha1::process(std::uint8_t *data, std::size_t size, bool rewrite)
{
    std::array<std::uint32_t, 16> schedule{};
    // Bytes already waiting in the buffer, taken from the total count before it is raised.
    std::size_t used = static_cast<std::size_t>(m_count & 63);
    m_count += size;
    std::size_t i = 0;
    // Only when buffer and input together reach a full block. For example, with 10 bytes waiting
    // and 100 new ones, 54 complete the buffer, no whole block fits in the remaining 46, and those
    // 46 move to the buffer's start. The block completed in the buffer is never rewritten; only
    // blocks hashed straight from data are.
    if (used + size > 63) {
        i = 64 - used;
        std::memcpy(m_buffer.data() + used, data, i);
        transform(m_buffer.data(), schedule);
        for (; i + 63 < size; i += 64) {
            transform(data + i, schedule);
            if (rewrite)
                for (int k = 0; k < 16; ++k)
                    for (int b = 0; b < 4; ++b)
                        data[i + 4 * k + b] = static_cast<std::uint8_t>(schedule[k] >> (8 * b));
        }
        used = 0;
    }
    if (size > i)
        std::memcpy(m_buffer.data() + used, data + i, size - i);
}

void Sha1::update(const std::uint8_t *data, std::size_t size)
{
    // process() only writes to data when rewriting.
    process(const_cast<std::uint8_t *>(data), size, false);
}

void Sha1::updateRewriting(std::uint8_t *data, std::size_t size)
{
    process(data, size, true);
}

Sha1::Digest Sha1::digest() const
{
    Sha1 copy = *this;
    const std::uint64_t bits = m_count * 8;
    // A 0x80 byte then zeros up to 56 mod 64, so 60 bytes already used need 60 bytes of padding to
    // reach 120. The largest pad, 64 bytes when 56 are used, fits the array.
    std::uint8_t pad[72] = {0x80};
    const std::size_t used = static_cast<std::size_t>(m_count & 63);
    const std::size_t padSize = (used < 56 ? 56 : 120) - used;
    copy.update(pad, padSize);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    copy.update(length, 8);
    Digest out{};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<std::uint8_t>(copy.m_state[i] >> (24 - 8 * b));
    return out;
}

} // namespace tv::rar
