/*
 * Converts archive name text between UTF-8, UTF-16 and Latin-1. decodeUtf8 checks one UTF-8
 * sequence at a time and is shared by utf8ToUtf16 and isValidUtf8. appendUtf8 encodes one code
 * point for the conversions back to UTF-8. Malformed UTF-8 is never an error here: utf8ToUtf16
 * falls back to Latin-1 byte by byte, and only isValidUtf8 reports it.
 */
#include "rar/text.h"

namespace tv::rar {

namespace {

// Encodes one code point as 1 to 4 bytes, chosen by its size; for example, U+00E9 gives 0xC3 0xA9.
// Surrogates are written as given, so callers replace them first, as utf16ToUtf8 does.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when malformed.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t &c)
{
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if ((b & 0xe0) == 0xc0) {
        // The lead byte fixes the length and the lowest value that needs that length. An overlong
        // form such as 0xC0 0x80 for U+0000 decodes below min and is rejected.
        length = 2, c = b & 0x1f, min = 0x80;
    } else if ((b & 0xf0) == 0xe0) {
        length = 3, c = b & 0x0f, min = 0x800;
    } else if ((b & 0xf8) == 0xf0) {
        length = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xc0) != 0x80)
            return 0;
        c = c << 6 | (t & 0x3f);
    }
    // Also rejects values past U+10FFFF and UTF-16 surrogate values, which UTF-8 may not carry.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
        return 0;
    return length;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        if (length == 0) {
            // A lone 0xE9 becomes U+00E9, and decoding resumes at the very next byte, so a bad
            // lead byte never swallows the bytes after it.
            c = static_cast<unsigned char>(text[i]); // not UTF-8: take the byte as Latin-1
            i += 1;
        } else {
            i += length;
        }
        if (c >= 0x10000) {
            // A code point above the BMP splits into a surrogate pair. U+1F600 minus 0x10000 is
            // 0xF600, which gives 0xD83D and 0xDE00.
            out += static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00
            && text[i + 1] < 0xe000) {
            // A high surrogate followed by a low one is recombined into one code point, and both
            // units are consumed.
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        appendUtf8(out, c);
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string latin1ToUtf8(std::string_view text)
{
    std::string out;
    for (const char ch : text)
        appendUtf8(out, static_cast<unsigned char>(ch));
    return out;
}

} // namespace tv::rar
