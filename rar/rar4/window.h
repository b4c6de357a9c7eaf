#pragma once

// The sliding dictionary of the LZ decoders: a ring buffer addressed by absolute stream
// positions, so a solid stream can keep counting across entries. Every access is masked, so
// no distance, however damaged, can reach outside the buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tv::rar {

class Window
{
public:
    explicit Window(std::size_t size); // a power of two

    std::size_t size() const { return m_data.size(); }
    std::uint64_t position() const { return m_position; } // bytes decoded so far

    void put(std::uint8_t byte) { m_data[m_position++ & m_mask] = byte; }
    void copy(std::uint32_t distance, std::uint32_t length)
    {
        for (std::uint32_t i = 0; i < length; ++i, ++m_position)
            m_data[m_position & m_mask] = m_data[(m_position - distance) & m_mask];
    }
    std::uint8_t at(std::uint64_t position) const { return m_data[position & m_mask]; }

    // Calls visit with the stored bytes of [from, to) in at most two contiguous pieces; to - from
    // must not exceed size().
    void visit(std::uint64_t from, std::uint64_t to,
               const std::function<bool(const std::uint8_t *, std::size_t)> &visit) const;
    // Copies [from, from + size) out.
    void read(std::uint64_t from, std::uint8_t *out, std::size_t size) const;

private:
    std::vector<std::uint8_t> m_data;
    std::size_t m_mask;
    std::uint64_t m_position = 0;
};

} // namespace tv::rar
