/*
 * Caps delivered bytes at the stated size, checksums exactly what it delivers and counts any
 * overflow as excess.
 */
#include "rar/rar4/entry_output.h"

#include <algorithm>

namespace tv::rar {

bool EntryOutput::write(const std::uint8_t *data, std::size_t size)
{
    // Expected 10, written 8, size 5: take is 2 and excess grows by 3.
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, m_expected - m_written));
    m_excess += size - take;
    if (take == 0)
        return !m_sinkFailed;
    m_crc.update(data, take);
    m_written += take;
    if (m_sink != nullptr && !m_sinkFailed && !m_sink->write(data, take))
        m_sinkFailed = true;
    return !m_sinkFailed;
}

} // namespace tv::rar
