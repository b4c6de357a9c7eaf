#pragma once

// Most-significant-bit-first reading of a packed data stream, refilled from a ByteSource in
// pieces so that only a small buffer is held.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::rar::rar5 {

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Reads up to size bytes; 0 at the end. Returns -1 on a read or decryption failure.
    virtual std::ptrdiff_t read(std::uint8_t *data, std::size_t size) = 0;
};

class BitInput
{
public:
    // Reading may run this far past the end of the data before it counts as damage; the
    // bytes there read as zero.
    static constexpr std::size_t kSlack = 64;

    BitInput();
    void start(ByteSource &source);

    // Makes sure the next kSlack bytes are in the buffer. False on a source failure or when
    // reading has gone past the end of the data.
    bool fill();

    std::uint32_t peek16() const
    {
        const std::uint8_t *p = m_buffer.data() + m_pos;
        const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        return (v >> (8 - m_bit)) & 0xffff;
    }
    std::uint32_t peek32() const
    {
        const std::uint8_t *p = m_buffer.data() + m_pos;
        const std::uint64_t v = std::uint64_t{p[0]} << 32 | std::uint64_t{p[1]} << 24
                                | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 8 | p[4];
        return static_cast<std::uint32_t>(v >> (8 - m_bit));
    }
    void skip(std::uint32_t bits)
    {
        bits += m_bit;
        m_pos += bits >> 3;
        m_bit = bits & 7;
    }
    // Reads n bits, 0 <= n <= 32.
    std::uint32_t bits(std::uint32_t n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t v = peek32() >> (32 - n);
        skip(n);
        return v;
    }
    void alignToByte()
    {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_pos;
        }
    }

    // Position in bits from the start of the stream.
    std::uint64_t bitPosition() const { return (m_base + m_pos) * 8 + m_bit; }
    std::uint64_t bytePosition() const { return m_base + m_pos; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;  // next byte in m_buffer
    std::uint32_t m_bit = 0;
    std::size_t m_fill = 0; // bytes of real data in m_buffer
    std::uint64_t m_base = 0;
    bool m_end = false;
    ByteSource *m_source = nullptr;
};

} // namespace tv::rar::rar5
