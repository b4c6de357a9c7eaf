#pragma once

// Canonical Huffman decoding with code lengths up to 15 bits, as RAR 1.5 to 2.9 transmit their
// tables: shorter codes first, codes of one length in symbol order.

#include "rar/rar4/bit_input.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tv::rar {

class HuffmanDecoder
{
public:
    static constexpr unsigned kMaxBits = 15;

    // Builds the decoder from one code length per symbol (0 = unused). False when the lengths
    // describe more codes than fit (a damaged table).
    bool build(std::span<const std::uint8_t> lengths);

    // The next symbol, or -1 when the bits match no code (damaged data).
    int decode(BitInput &in) const;

private:
    static constexpr unsigned kQuickBits = 10;

    std::array<std::uint32_t, kMaxBits + 2> m_limit{};    // first left-aligned code past length
    std::array<std::uint32_t, kMaxBits + 1> m_first{};    // left-aligned first code of length
    std::array<std::uint32_t, kMaxBits + 1> m_position{}; // index in m_symbols of that code
    std::vector<std::uint16_t> m_symbols;                 // sorted by length, then symbol
    std::vector<std::uint16_t> m_quick; // by top kQuickBits: symbol << 4 | length, 0 = slow path
};

} // namespace tv::rar
