#pragma once

// Where a decoder delivers one entry's bytes: the caller's sink (none when skipping), with the
// CRC-32 kept on the way. Bytes beyond the size the header states are counted, not delivered.

#include "rar/archive.h"
#include "rar/crc32.h"

#include <cstddef>
#include <cstdint>

namespace tv::rar {

class EntryOutput
{
public:
    EntryOutput(Sink *sink, std::uint64_t expectedSize) : m_sink(sink), m_expected(expectedSize) {}

    // False when the sink refused the data.
    bool write(const std::uint8_t *data, std::size_t size);

    std::uint64_t expected() const { return m_expected; }
    std::uint64_t written() const { return m_written; }
    std::uint64_t excess() const { return m_excess; }
    std::uint32_t crc() const { return m_crc.value(); }
    bool complete() const { return m_written == m_expected; }
    bool sinkFailed() const { return m_sinkFailed; }

private:
    Sink *m_sink;
    std::uint64_t m_expected;
    std::uint64_t m_written = 0;
    std::uint64_t m_excess = 0;
    Crc32 m_crc;
    bool m_sinkFailed = false;
};

} // namespace tv::rar
