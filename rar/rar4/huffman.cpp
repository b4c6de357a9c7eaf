/*
 * Builds canonical Huffman tables from per-symbol code lengths and decodes symbols from peeked
 * 16-bit windows. build counts lengths, gives each length a left-aligned first code and limit,
 * lists symbols by length then index, and fills a 10-bit direct table. decode tries that table
 * first and otherwise compares the window with each longer length's limit.
 */
#include "rar/rar4/huffman.h"

namespace tv::rar {

bool HuffmanDecoder::build(std::span<const std::uint8_t> lengths)
{
    std::array<std::uint32_t, kMaxBits + 1> count{};
    for (const std::uint8_t length : lengths)
        if (length <= kMaxBits)
            ++count[length];
        else
            return false;
    // Unused symbols get no code, so their count is cleared before codes are assigned.
    count[0] = 0;

    std::uint32_t code = 0; // left-aligned to 16 bits
    std::uint32_t position = 0;
    for (unsigned length = 1; length <= kMaxBits; ++length) {
        m_first[length] = code;
        m_position[length] = position;
        // Example: two 1-bit codes fill 0x10000 exactly; one more code of any length passes it and
        // the table is rejected.
        code += count[length] << (16 - length);
        if (code > 0x10000)
            return false;
        m_limit[length] = code;
        position += count[length];
    }
    m_limit[kMaxBits + 1] = 0x10000;

    m_symbols.assign(position, 0);
    std::array<std::uint32_t, kMaxBits + 1> next = m_position;
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0)
            m_symbols[next[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    m_quick.assign(std::size_t{1} << kQuickBits, 0);
    for (unsigned length = 1; length <= kQuickBits; ++length) {
        for (std::uint32_t i = 0; i < count[length]; ++i) {
            const std::uint32_t start = (m_first[length] >> (16 - kQuickBits))
                                        + (i << (kQuickBits - length));
            const std::uint16_t entry =
                static_cast<std::uint16_t>(m_symbols[m_position[length] + i] << 4 | length);
            for (std::uint32_t j = 0; j < (1u << (kQuickBits - length)); ++j)
                m_quick[start + j] = entry;
        }
    }
    return true;
}

int HuffmanDecoder::decode(BitInput &in) const
{
    const std::uint32_t bits = in.peek16();
    const std::uint16_t quick = m_quick[bits >> (16 - kQuickBits)];
    // An entry of 0 marks a code longer than 10 bits or a window no code covers; the long path
    // below tells them apart.
    if (quick != 0) {
        in.skip(quick & 15);
        return quick >> 4;
    }
    for (unsigned length = kQuickBits + 1; length <= kMaxBits; ++length) {
        if (bits < m_limit[length]) {
            if (bits < m_first[length])
                return -1;
            in.skip(length);
            return m_symbols[m_position[length] + ((bits - m_first[length]) >> (16 - length))];
        }
    }
    return -1;
}

} // namespace tv::rar
