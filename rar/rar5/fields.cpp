/*
 * Parses and emits RAR5 header fields. FieldReader walks a byte range with a cursor, and every
 * read goes through take(), the single bounds gate. One failed read therefore parks the cursor at
 * the end and makes every later read fail and return zeros. The writers append vints and
 * little-endian words. frameHeader assembles a complete header: it builds the body, prefixes its
 * size as a vint, then prefixes a CRC32 computed over size and body.
 */
#include "rar/rar5/fields.h"

#include "rar/crc32.h"
#include "rar/rar5/format.h"

#include <cstring>

namespace tv::rar::rar5 {

bool FieldReader::take(std::uint64_t size)
{
    // Failure is sticky: once set, even a zero-size take fails. Parking m_p at m_end makes
    // remaining() zero for callers that check it instead of failed().
    if (m_failed || size > remaining()) {
        m_failed = true;
        m_p = m_end;
        return false;
    }
    return true;
}

std::uint64_t FieldReader::vint()
{
    std::uint64_t value = 0;
    // Ten 7-bit groups cover 64 bits, with shifts 0, 7, … 63, so a tenth byte adds only its lowest
    // bit. Example: bytes 0x96 0x01 give 0x16 | 1 << 7 = 150.
    for (int shift = 0; shift < 70; shift += 7) {
        if (!take(1))
            return 0;
        const std::uint8_t byte = *m_p++;
        if (shift < 64)
            value |= std::uint64_t{byte & 0x7fu} << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
    m_failed = true; // more than ten bytes
    return 0;
}

std::uint32_t FieldReader::u32()
{
    if (!take(4))
        return 0;
    const std::uint32_t v = std::uint32_t{m_p[0]} | std::uint32_t{m_p[1]} << 8
                            | std::uint32_t{m_p[2]} << 16 | std::uint32_t{m_p[3]} << 24;
    m_p += 4;
    return v;
}

std::uint8_t FieldReader::u8()
{
    return take(1) ? *m_p++ : 0;
}

void FieldReader::bytes(std::uint8_t *out, std::size_t size)
{
    if (!take(size))
        return;
    std::memcpy(out, m_p, size);
    m_p += size;
}

std::string FieldReader::text(std::size_t size)
{
    if (!take(size))
        return {};
    std::string s(reinterpret_cast<const char *>(m_p), size);
    m_p += size;
    return s;
}

void FieldReader::skip(std::uint64_t size)
{
    if (take(size))
        m_p += size;
}

void putVint(std::vector<std::uint8_t> &out, std::uint64_t value)
{
    // Low seven bits go first, with the continuation bit set on all but the last byte. Example:
    // 300 is written as 0xac then 0x02.
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void putU32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> frameHeader(std::uint64_t type, const std::vector<std::uint8_t> &fields,
                                      const std::vector<std::uint8_t> &extra,
                                      std::optional<std::uint64_t> dataSize)
{
    std::vector<std::uint8_t> body;
    putVint(body, type);
    // The flags announce which of the optional extra size and data size vints follow, in that
    // order, matching how Reader::readBlock parses them.
    putVint(body, (extra.empty() ? std::uint64_t{0} : std::uint64_t{HasExtra})
                      | (dataSize ? std::uint64_t{HasData} : std::uint64_t{0}));
    if (!extra.empty())
        putVint(body, extra.size());
    if (dataSize)
        putVint(body, *dataSize);
    body.insert(body.end(), fields.begin(), fields.end());
    body.insert(body.end(), extra.begin(), extra.end());

    // The size counts type through extra but neither itself nor the CRC. The CRC then covers the
    // size field plus body, which is what Reader::readBlock recomputes.
    std::vector<std::uint8_t> sized;
    putVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    std::vector<std::uint8_t> header;
    putU32(header, crc32(0, sized.data(), sized.size()));
    header.insert(header.end(), sized.begin(), sized.end());
    return header;
}

} // namespace tv::rar::rar5
