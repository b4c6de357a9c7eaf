#pragma once

// BLAKE2sp: eight BLAKE2s leaves over interleaved 64-byte blocks and a root over their
// digests; the strong checksum of RAR5 files. Streamed.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tv::rar::rar5 {

class Blake2s
{
public:
    static constexpr std::size_t kBlock = 64;
    using Digest = std::array<std::uint8_t, 32>;

    // A tree node of a BLAKE2sp hash: fanout 8, depth 2, inner length 32.
    Blake2s(std::uint32_t nodeOffset, std::uint8_t nodeDepth, bool lastNode);
    void update(const std::uint8_t *data, std::size_t size);
    Digest final();

private:
    void compress(const std::uint8_t *block, bool last);

    std::array<std::uint32_t, 8> m_h{};
    std::array<std::uint8_t, kBlock> m_buffer{};
    std::size_t m_fill = 0;
    std::uint64_t m_counter = 0;
    bool m_lastNode;
};

class Blake2sp
{
public:
    Blake2sp();
    void update(const std::uint8_t *data, std::size_t size);
    Blake2s::Digest final();

private:
    std::array<Blake2s, 8> m_leaves;
    std::array<std::uint8_t, 8 * Blake2s::kBlock> m_stripe{};
    std::size_t m_fill = 0;
};

} // namespace tv::rar::rar5
