#pragma once

// Entry names of RAR 1.5 to 2.9 headers, as UTF-8 with "/" separators.

#include <cstdint>
#include <span>
#include <string>

namespace tv::rar {

// field is the header's name field. With unicode set it holds either UTF-8, or a single-byte
// name, a zero byte and the compact Unicode form that refers back to the single-byte name.
std::string decodeFileName(std::span<const std::uint8_t> field, bool unicode);

} // namespace tv::rar
