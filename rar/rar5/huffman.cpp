/*
 * Builds the tables HuffmanTable::decode reads. From code lengths it counts codes per length. For
 * each length it derives the left-aligned 16-bit limit where codes of that length end, and the
 * index of that length's first symbol. It lists symbols sorted by length, then by number. Finally
 * it precomputes a 1024-entry lookup for codes of up to 10 bits.
 */
#include "rar/rar5/huffman.h"

#include <algorithm>

namespace tv::rar::rar5 {

void HuffmanTable::build(const std::uint8_t *lengths, std::size_t count)
{
    count = std::min(count, kMaxSymbols);
    std::array<std::uint32_t, kMaxLength + 1> perLength{};
    for (std::size_t i = 0; i < count; ++i)
        ++perLength[lengths[i] & 0x0f];
    perLength[0] = 0;

    // Limits are kept within 16 bits even for over-full length sets (damaged input).
    std::uint32_t limit = 0;
    m_limit[0] = 0;
    m_first[0] = 0;
    for (int bits = 1; bits <= kMaxLength; ++bits) {
        // Example: lengths {1,2,2} give limit 0x8000 at 1 bit and 0x10000 at 2 bits, and first
        // indexes 0 and 1.
        limit = std::min<std::uint32_t>(limit + (perLength[bits] << (16 - bits)), 0x10000);
        m_limit[bits] = limit;
        m_first[bits] = m_first[bits - 1] + perLength[bits - 1];
    }

    std::array<std::uint32_t, kMaxLength + 1> next = m_first;
    m_count = 0;
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
        const std::uint8_t bits = lengths[symbol] & 0x0f;
        if (bits != 0) {
            m_symbols[next[bits]++] = static_cast<std::uint16_t>(symbol);
            ++m_count;
        }
    }

    std::uint32_t bits = 1;
    for (std::uint32_t index = 0; index < m_quickSymbol.size(); ++index) {
        const std::uint32_t code = index << (16 - kQuickBits);
        // bits stops at 10. Entries at or above m_limit[10] are never consulted by decode, which
        // searches longer lengths for those codes.
        while (bits < kQuickBits && code >= m_limit[bits])
            ++bits;
        m_quickLength[index] = static_cast<std::uint8_t>(bits);
        const std::uint32_t offset = (code - m_limit[bits - 1]) >> (16 - bits);
        const std::uint32_t position = m_first[bits] + offset;
        // A position past the listed symbols yields symbol 0 instead of reading an unfilled slot.
        m_quickSymbol[index] = position < m_count ? m_symbols[position] : 0;
    }
}

} // namespace tv::rar::rar5
