#include "rar/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tv::rar {

std::uint32_t crc32(std::uint32_t crc, const void *data, std::size_t size)
{
    // zlib's crc32 takes a uInt length; feed larger buffers in pieces.
    const auto *bytes = static_cast<const Bytef *>(data);
    uLong value = crc;
    while (size > 0) {
        const auto piece = static_cast<uInt>(
            std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        value = ::crc32(value, bytes, piece);
        bytes += piece;
        size -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace tv::rar
