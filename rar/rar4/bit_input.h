#pragma once

// Most-significant-bit-first reading of a packed stream, as the RAR 1.5 to 2.9 decoders need:
// peek at the next 16 bits, consume some, or take whole bytes once aligned. Past the end of the
// data zeros are read and overrun() turns true, so a damaged stream can never read outside the
// buffer; decoders check overrun() and stop.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tv::rar {

class PackedInput;

class BitInput
{
public:
    explicit BitInput(PackedInput &source);
    explicit BitInput(std::span<const std::uint8_t> bytes); // a fixed block held in memory

    // The next 16 bits, not consumed.
    std::uint32_t peek16()
    {
        if (m_end - m_pos < 4)
            refill();
        return ((byteAt(m_pos) << 16 | byteAt(m_pos + 1) << 8 | byteAt(m_pos + 2)) >> (8 - m_bit))
               & 0xffff;
    }
    void skip(unsigned bits)
    {
        const unsigned total = m_bit + bits;
        m_pos += total >> 3;
        m_bit = total & 7;
    }
    std::uint32_t readBits(unsigned count) // count <= 16
    {
        const std::uint32_t value = peek16() >> (16 - count);
        skip(count);
        return value;
    }
    void alignToByte()
    {
        if (m_bit != 0)
            skip(8 - m_bit);
    }
    // The next whole byte; the stream must be byte-aligned.
    std::uint8_t readByte()
    {
        if (m_end - m_pos < 4)
            refill();
        return byteAt(m_pos++);
    }

    // True once more bits were consumed than the data holds, or the source failed.
    bool overrun() const { return m_sourceDone && (m_pos > m_end || (m_pos == m_end && m_bit != 0)); }
    // True when at least count whole bytes are still unread.
    bool hasBytes(std::size_t count)
    {
        if (m_end - m_pos < count)
            refill();
        return m_pos <= m_end && m_end - m_pos >= count;
    }
    bool sourceFailed() const { return m_sourceFailed; }

private:
    std::uint32_t byteAt(std::size_t i) const { return i < m_end ? m_buffer[i] : 0; }
    void refill();

    PackedInput *m_source = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    unsigned m_bit = 0;
    bool m_sourceDone = false;
    bool m_sourceFailed = false;
};

} // namespace tv::rar
