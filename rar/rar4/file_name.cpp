/*
 * Turns a RAR 1.5 to 2.9 name field into UTF-8. The bytes before the first zero are the
 * single-byte name. When the Unicode flag is set and a zero exists, the bytes after it are
 * expanded by the compact decoder against that single-byte name. Backslashes become slashes last.
 */
#include "rar/rar4/file_name.h"

#include "rar/text.h"

#include <algorithm>
#include <string_view>

namespace tv::rar {

namespace {

std::string fromSingleByte(std::string_view bytes)
{
    // Bytes that already form valid UTF-8 are kept; any other byte string is read as Latin-1.
    return isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);
}

// The compact form: a high byte shared by many characters, then two-bit opcodes (four to a
// flag byte) that give a character as low byte only, low byte plus the shared high byte, a full
// 16-bit value, or a run copied from the single-byte name (optionally shifted).
std::u16string decodeCompact(std::string_view single, std::span<const std::uint8_t> encoded)
{
    std::u16string out;
    if (encoded.empty())
        return out;
    // The first byte is the shared high byte, shifted into place once; opcodes start at the second
    // byte.
    const char16_t high = static_cast<char16_t>(encoded[0] << 8);
    std::size_t pos = 1;
    unsigned flags = 0;
    unsigned flagBits = 0;
    const auto has = [&](std::size_t n) { return pos + n <= encoded.size(); };
    while (pos < encoded.size()) {
        if (flagBits == 0) {
            flags = encoded[pos++];
            flagBits = 8;
        }
        switch (flags >> 6 & 3) {
        case 0:
            // Each opcode's operands are checked first; a truncated field ends decoding with what
            // has been built so far.
            if (!has(1))
                return out;
            out += static_cast<char16_t>(encoded[pos++]);
            break;
        case 1:
            if (!has(1))
                return out;
            out += static_cast<char16_t>(high | encoded[pos++]);
            break;
        case 2:
            if (!has(2))
                return out;
            out += static_cast<char16_t>(encoded[pos] | encoded[pos + 1] << 8);
            pos += 2;
            break;
        case 3: {
            if (!has(1))
                return out;
            const unsigned length = encoded[pos++];
            if (length & 0x80) {
                if (!has(1))
                    return out;
                const std::uint8_t correction = encoded[pos++];
                // A set high bit selects a shifted copy of (length & 0x7f) + 2 characters from the
                // single-byte name at the current output position, each plus correction modulo 256
                // and joined with the high byte; copying stops early at the end of the single-byte
                // name.
                for (unsigned n = (length & 0x7f) + 2; n > 0 && out.size() < single.size(); --n) {
                    const auto c = static_cast<std::uint8_t>(single[out.size()] + correction);
                    out += static_cast<char16_t>(high | c);
                }
            } else {
                for (unsigned n = length + 2; n > 0 && out.size() < single.size(); --n)
                    out += static_cast<char16_t>(static_cast<std::uint8_t>(single[out.size()]));
            }
            break;
        }
        }
        flags = flags << 2 & 0xff;
        flagBits -= 2;
    }
    return out;
}

} // namespace

std::string decodeFileName(std::span<const std::uint8_t> field, bool unicode)
{
    const auto zero = std::find(field.begin(), field.end(), 0);
    const std::string_view single(reinterpret_cast<const char *>(field.data()),
                                  static_cast<std::size_t>(zero - field.begin()));
    std::string name;
    // Without a zero byte the field holds only the single-byte or UTF-8 name, even when the
    // Unicode flag is set.
    if (unicode && zero != field.end()) {
        name = utf16ToUtf8(decodeCompact(single, field.subspan(single.size() + 1)));
    } else {
        name = fromSingleByte(single);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

} // namespace tv::rar
