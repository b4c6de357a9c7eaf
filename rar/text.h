#pragma once

// Conversions between the text encodings of archive names (RAR 1.5 to 2.9 headers) and UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::rar {

std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
bool isValidUtf8(std::string_view text);
// Bytes of a single-byte code page read as Latin-1.
std::string latin1ToUtf8(std::string_view text);

} // namespace tv::rar
