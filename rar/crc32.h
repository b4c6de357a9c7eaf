#pragma once

// CRC-32 (IEEE 802.3, the checksum of ZIP and RAR), computed incrementally.

#include <cstddef>
#include <cstdint>

namespace tv::rar {

// Continues crc over size bytes of data. Start with crc = 0.
std::uint32_t crc32(std::uint32_t crc, const void *data, std::size_t size);

// Accumulates a CRC-32 over a stream of pieces.
class Crc32
{
public:
    void update(const void *data, std::size_t size) { m_value = crc32(m_value, data, size); }
    std::uint32_t value() const { return m_value; }

private:
    std::uint32_t m_value = 0;
};

} // namespace tv::rar
