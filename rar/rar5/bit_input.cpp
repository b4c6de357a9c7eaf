/*
 * Refills the bit reader's buffer from its ByteSource, moving unread bytes to the front and
 * zeroing everything past the real data, so reads that run beyond the end see zeros.
 */
#include "rar/rar5/bit_input.h"

#include <algorithm>
#include <cstring>

namespace tv::rar::rar5 {

namespace {
constexpr std::size_t kBufferSize = 128 * 1024;
}

// The kSlack + 8 bytes past the data area hold zero padding, so peeks up to kSlack beyond the data
// stay inside the vector.
BitInput::BitInput() : m_buffer(kBufferSize + kSlack + 8, 0) {}

void BitInput::start(ByteSource &source)
{
    m_source = &source;
    m_pos = 0;
    m_bit = 0;
    m_fill = 0;
    m_base = 0;
    m_end = false;
}

bool BitInput::fill()
{
    if (m_pos + kSlack <= m_fill)
        return true;
    if (m_end)
        return m_pos <= m_fill + kSlack; // reading into the zero padding past the end
    // Keep the unread tail, then read behind it.
    const std::size_t tail = m_fill - std::min(m_pos, m_fill);
    std::memmove(m_buffer.data(), m_buffer.data() + m_pos, tail);
    // m_base grows by the discarded bytes, keeping bitPosition absolute.
    m_base += m_pos;
    m_pos = 0;
    m_fill = tail;
    // A short read keeps the loop going; only a zero return sets m_end.
    while (m_fill < kBufferSize && !m_end) {
        const std::ptrdiff_t got = m_source->read(m_buffer.data() + m_fill, kBufferSize - m_fill);
        if (got < 0)
            return false;
        if (got == 0)
            m_end = true;
        m_fill += static_cast<std::size_t>(got);
    }
    std::fill(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_fill), m_buffer.end(), 0);
    return true;
}

} // namespace tv::rar::rar5
