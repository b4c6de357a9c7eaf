/*
 * Keeps the unread bytes of a packed stream in a 32 KiB buffer that refill() tops up from
 * PackedInput. A span-built input holds all its bytes and is marked done, so refill() never reads
 * for it.
 */
#include "rar/rar4/bit_input.h"

#include "rar/rar4/packed_input.h"

#include <cstring>

namespace tv::rar {

namespace {
constexpr std::size_t kBufferSize = 32 * 1024;
}

BitInput::BitInput(PackedInput &source) : m_source(&source), m_buffer(kBufferSize)
{
    refill();
}

BitInput::BitInput(std::span<const std::uint8_t> bytes)
    : m_buffer(bytes.begin(), bytes.end()), m_end(bytes.size()), m_sourceDone(true)
{
}

void BitInput::refill()
{
    // Returns early once m_pos has passed m_end, where the unsigned tail size would wrap.
    if (m_sourceDone || m_pos > m_end)
        return;
    const std::size_t keep = m_end - m_pos;
    std::memmove(m_buffer.data(), m_buffer.data() + m_pos, keep);
    m_pos = 0;
    m_end = keep;
    while (m_end < m_buffer.size()) {
        const std::size_t got = m_source->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got == 0) {
            m_sourceDone = true;
            m_sourceFailed = !m_source->ok();
            break;
        }
        m_end += got;
    }
}

} // namespace tv::rar
