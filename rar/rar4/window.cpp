/*
 * Copies bytes out of the ring buffer by splitting a range of absolute positions where it wraps
 * past the buffer's end.
 */
#include "rar/rar4/window.h"

#include <algorithm>
#include <cstring>

namespace tv::rar {

// The mask keeps positions in range only when size is a power of two; size 8 gives mask 7.
Window::Window(std::size_t size) : m_data(size, 0), m_mask(size - 1) {}

void Window::visit(std::uint64_t from, std::uint64_t to,
                   const std::function<bool(const std::uint8_t *, std::size_t)> &visit) const
{
    while (from < to) {
        const std::size_t offset = static_cast<std::size_t>(from & m_mask);
        // A piece stops at the buffer's end: size 8, from 6, to 11 gives a piece of 2 bytes at
        // offset 6, then 3 at offset 0.
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, m_data.size() - offset));
        // A false return from the callback ends the walk early.
        if (!visit(m_data.data() + offset, piece))
            return;
        from += piece;
    }
}

void Window::read(std::uint64_t from, std::uint8_t *out, std::size_t size) const
{
    visit(from, from + size, [&out](const std::uint8_t *data, std::size_t n) {
        std::memcpy(out, data, n);
        out += n;
        return true;
    });
}

} // namespace tv::rar
