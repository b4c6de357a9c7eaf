#pragma once

// Canonical Huffman decoding tables of the RAR5 LZ coder: codes are assigned in order of
// length, then symbol, and read most significant bit first. Lengths run up to 15 bits.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tv::rar::rar5 {

class HuffmanTable
{
public:
    static constexpr int kMaxLength = 15;
    static constexpr std::size_t kMaxSymbols = 306;

    // Builds the table from code lengths (0 = symbol unused).
    void build(const std::uint8_t *lengths, std::size_t count);

    // Decodes one symbol from the next 16 bits of input (left-aligned); sets length to the
    // number of bits the code used.
    std::uint32_t decode(std::uint32_t bits16, std::uint32_t &length) const
    {
        if (bits16 < m_limit[kQuickBits]) {
            const std::uint32_t index = bits16 >> (16 - kQuickBits);
            length = m_quickLength[index];
            return m_quickSymbol[index];
        }
        std::uint32_t bits = kQuickBits + 1;
        while (bits < kMaxLength && bits16 >= m_limit[bits])
            ++bits;
        length = bits;
        const std::uint32_t offset = (bits16 - m_limit[bits - 1]) >> (16 - bits);
        const std::uint32_t position = m_first[bits] + offset;
        return position < m_count ? m_symbols[position] : 0;
    }

private:
    static constexpr std::uint32_t kQuickBits = 10;

    std::array<std::uint32_t, kMaxLength + 1> m_limit{};  // first code after length l, <<16-l
    std::array<std::uint32_t, kMaxLength + 1> m_first{};  // index in m_symbols of length l
    std::array<std::uint16_t, kMaxSymbols> m_symbols{};
    std::array<std::uint16_t, 1u << kQuickBits> m_quickSymbol{};
    std::array<std::uint8_t, 1u << kQuickBits> m_quickLength{};
    std::uint32_t m_count = 0;
};

} // namespace tv::rar::rar5
