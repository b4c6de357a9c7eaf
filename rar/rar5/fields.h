#pragma once

// Reading and writing the fields of RAR5 headers: variable-length integers (7 bits per byte,
// low bits first, high bit = more follows) and little-endian fixed-size integers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::rar::rar5 {

// Reads fields from a byte range; any read past its end sets failed() and returns zeros.
class FieldReader
{
public:
    FieldReader(const std::uint8_t *data, std::size_t size) : m_p(data), m_end(data + size) {}

    std::uint64_t vint();
    std::uint32_t u32();
    std::uint8_t u8();
    // Copies size bytes into out (or leaves it unchanged when they are missing).
    void bytes(std::uint8_t *out, std::size_t size);
    std::string text(std::size_t size);
    void skip(std::uint64_t size);

    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    const std::uint8_t *here() const { return m_p; }
    bool failed() const { return m_failed; }

private:
    bool take(std::uint64_t size);

    const std::uint8_t *m_p;
    const std::uint8_t *m_end;
    bool m_failed = false;
};

// Appends fields to a byte vector.
void putVint(std::vector<std::uint8_t> &out, std::uint64_t value);
void putU32(std::vector<std::uint8_t> &out, std::uint32_t value);

// Frames a header: CRC32, size, then type, flags, extra size and data size, fields, extra. The
// data area's size is given when data follows the header.
std::vector<std::uint8_t> frameHeader(std::uint64_t type, const std::vector<std::uint8_t> &fields,
                                      const std::vector<std::uint8_t> &extra,
                                      std::optional<std::uint64_t> dataSize);

} // namespace tv::rar::rar5
