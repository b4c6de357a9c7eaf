/*
 * Undoes RAR5 output filters on a block of unpacked data. applyFilter dispatches by type. Delta
 * writes straight into out from channel-ordered input. The x86 and ARM filters patch data in
 * place, and the result is then copied to out. fileOffset places the block within the whole file,
 * so the address conversions work on file positions, not block positions.
 */
#include "rar/rar5/filters.h"

#include <cstring>

namespace tv::rar::rar5 {

namespace {

std::uint32_t load32(const std::uint8_t *p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16
           | std::uint32_t{p[3]} << 24;
}

void store32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// x86 CALL (E8) and JMP (E9) operands were turned from relative into absolute addresses.
void unE8(std::uint8_t *data, std::size_t size, std::uint64_t fileOffset, bool alsoE9)
{
    constexpr std::uint32_t kSpan = 0x1000000;
    // pos + 4 < size keeps the four operand bytes after an opcode in range. A match then consumes
    // those bytes, so an operand is never rescanned as an opcode.
    for (std::size_t pos = 0; pos + 4 < size;) {
        const std::uint8_t op = data[pos++];
        if (op != 0xe8 && !(alsoE9 && op == 0xe9))
            continue;
        // pos already points past the opcode, so this is the operand's file position, wrapped to
        // 24 bits.
        const auto offset = static_cast<std::uint32_t>((pos + fileOffset) % kSpan);
        const std::uint32_t address = load32(data + pos);
        // A negative address whose sum with offset is non-negative gets kSpan added. An address
        // below kSpan gets offset subtracted. Every other value is left as stored.
        if (address & 0x80000000u) {
            if (((address + offset) & 0x80000000u) == 0)
                store32(data + pos, address + kSpan);
        } else if ((address - kSpan) & 0x80000000u) {
            store32(data + pos, address - offset);
        }
        pos += 4;
    }
}

// ARM BL instructions: 24-bit word offsets were made absolute.
void unArm(std::uint8_t *data, std::size_t size, std::uint64_t fileOffset)
{
    for (std::size_t pos = 0; pos + 3 < size; pos += 4) {
        std::uint8_t *p = data + pos;
        if (p[3] != 0xeb)
            continue;
        std::uint32_t offset = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
        // Offsets count 4-byte words, so the position is divided by 4. Only three bytes are stored
        // back, so the result wraps within 24 bits. Example: at file position 8, stored 0x000010
        // becomes 0x00000e.
        offset -= static_cast<std::uint32_t>((fileOffset + pos) / 4);
        p[0] = std::uint8_t(offset);
        p[1] = std::uint8_t(offset >> 8);
        p[2] = std::uint8_t(offset >> 16);
    }
}

// Bytes were split into channels, each stored as differences.
void unDelta(const std::uint8_t *data, std::size_t size, std::uint32_t channels,
             std::uint8_t *out)
{
    // The input holds all bytes of channel 0, then all of channel 1, and so on. Each channel is
    // rebuilt as a running difference into every channels-th output byte. Example: 2 channels and
    // input 1,2,3,4 give out 0xff,0xfd,0xfd,0xf9.
    std::size_t source = 0;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint8_t previous = 0;
        for (std::size_t pos = channel; pos < size; pos += channels) {
            previous = static_cast<std::uint8_t>(previous - data[source++]);
            out[pos] = previous;
        }
    }
}

} // namespace

void applyFilter(const Filter &filter, std::uint8_t *data, std::size_t size,
                 std::uint64_t fileOffset, std::uint8_t *out)
{
    switch (filter.type) {
    case Filter::Delta:
        // Delta returns at once because it already filled out. The other types fall through to the
        // copy below.
        unDelta(data, size, filter.channels, out);
        return;
    case Filter::E8:
    case Filter::E8E9:
        unE8(data, size, fileOffset, filter.type == Filter::E8E9);
        break;
    case Filter::Arm:
        unArm(data, size, fileOffset);
        break;
    }
    std::memcpy(out, data, size);
}

} // namespace tv::rar::rar5
