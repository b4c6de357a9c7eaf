#pragma once

// SHA-1, with the one variation RAR 2.9 key derivation depends on: updateRewriting() leaves, in
// every 64-byte block of its input that is hashed in place, the last 16 words of the message
// schedule. The compressor's SHA-1 did that, and since it hashes the same password buffer
// 2^18 times, long passwords (64 bytes of UTF-16 and salt or more) hash differently.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tv::rar {

class Sha1
{
public:
    using Digest = std::array<std::uint8_t, 20>;

    void update(const std::uint8_t *data, std::size_t size);
    void updateRewriting(std::uint8_t *data, std::size_t size);
    Digest digest() const; // of everything so far; the object stays usable

private:
    void process(std::uint8_t *data, std::size_t size, bool rewrite);
    // Hashes one block; schedule receives the last 16 words of the message schedule.
    void transform(const std::uint8_t *block, std::array<std::uint32_t, 16> &schedule);

    std::array<std::uint32_t, 5> m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476,
                                            0xc3d2e1f0};
    std::uint64_t m_count = 0; // bytes
    std::array<std::uint8_t, 64> m_buffer{};
};

} // namespace tv::rar
