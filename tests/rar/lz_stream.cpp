/*
 * Builds RAR5 LZ streams bit by bit for decoder tests, and generates random sample data together
 * with its stream. LzStreamWriter packs literal, match and filter symbols MSB-first into m_block
 * using fixed-length codes. endBlock() then frames that buffer as a block in m_out, writing the
 * code tables only in the first block. finish() marks the final block header as the last one.
 * LzSample::make() drives a writer with random literal runs, matches and filtered regions, while
 * recording what the decoder's window and output must hold.
 */
#include "tests/rar/lz_stream.h"

#include <algorithm>

namespace tv::test {

namespace {
// Code lengths used for every symbol of a table: enough bits for all its symbols, so the
// canonical code of symbol s is s itself.
constexpr std::uint32_t kMainBits = 9, kMainSymbols = 306;
// Distance slots, from low to high, are 0..3 with no extra bits, then each pair of slots doubles
// the range. Low distance bits come from their own 16-symbol table once a slot has 4 or more extra
// bits.
constexpr std::uint32_t kDistBits = 6, kDistSymbols = 64;
constexpr std::uint32_t kLowBits = 4, kLowSymbols = 16;
constexpr std::uint32_t kLenBits = 6, kLenSymbols = 44;
// Level-code lengths: the first block sends 20 of these in 4 bits each, and they then code every
// length of the four tables above.
constexpr std::uint32_t kLevelBits = 5, kLevelSymbols = 20;

// Splits a match length into a main-table slot, a count of extra bits and the value of those bits.
// Lengths 2..9 map straight to slots 0..7. Longer lengths search from slot 8, where each group of
// four slots adds one extra bit. For example, length 12 tries slot 8 (base 10, range 10..11), then
// slot 9 (base 12, one extra bit), and gives slot 9, extra 1, rest 0.
void lengthSlot(
    std::uint32_t length, std::uint32_t& slot, std::uint32_t& extra, std::uint32_t& rest)
{
    if (length < 10) {
        slot = length - 2;
        extra = rest = 0;
        return;
    }
    for (slot = 8;; ++slot) {
        extra = slot / 4 - 1;
        const std::uint32_t base = 2 + ((4 | (slot & 3)) << extra);
        if (length >= base && length < base + (1u << extra)) {
            rest = length - base;
            return;
        }
    }
}
} // namespace

// Appends the low `bits` of value MSB-first, filling the free low bits of the last byte before
// starting a new one. For example, put(5, 3) on an empty buffer pushes 0, ORs in 5 << 5 = 0xA0,
// and leaves count at 3. count is the exact number of bits written, so the tail of the last byte
// stays zero.
void LzStreamWriter::Bits::put(std::uint32_t value, std::uint32_t bits)
{
    while (bits > 0) {
        const std::uint32_t free = 8 - count % 8;
        // A byte boundary has been reached, so a fresh zero byte is started before any bits go in.
        if (free == 8)
            bytes.push_back(0);
        const std::uint32_t take = std::min(free, bits);
        const std::uint32_t chunk = (value >> (bits - take)) & ((1u << take) - 1);
        bytes.back() |= static_cast<std::uint8_t>(chunk << (free - take));
        count += take;
        bits -= take;
    }
}

// Writes a 2-bit count of bytes minus one, then that many bytes, lowest first. For example, 0x1234
// becomes 01 in 2 bits, then 0x34, then 0x12.
void LzStreamWriter::number(std::uint32_t value)
{
    const std::uint32_t bytes = value < 0x100 ? 1 : value < 0x10000 ? 2 : value < 0x1000000 ? 3 : 4;
    m_block.put(bytes - 1, 2);
    for (std::uint32_t i = 0; i < bytes; ++i)
        m_block.put((value >> (8 * i)) & 0xff, 8);
}

void LzStreamWriter::literal(std::uint8_t byte)
{
    // With 9-bit codes for every main symbol, a literal's code is the byte value itself (0..255).
    m_block.put(byte, kMainBits);
}

void LzStreamWriter::match(std::uint32_t length, std::uint64_t distance)
{
    // One is added for each threshold the distance passes, so length 50 at distance 0x3000 is sent
    // as 48.
    const std::uint32_t bonus = (distance > 0x100) + (distance > 0x2000) + (distance > 0x40000);
    std::uint32_t slot = 0, extra = 0, rest = 0;
    lengthSlot(length - bonus, slot, extra, rest);
    // Main symbols from 262 on are length slots.
    m_block.put(262 + slot, kMainBits);
    m_block.put(rest, extra);

    // Distances are coded minus one, so distance 1 is slot 0.
    const std::uint64_t d = distance - 1;
    if (d < 4) {
        m_block.put(static_cast<std::uint32_t>(d), kDistBits);
        return;
    }
    // Linear search for the slot whose range holds d. For example, distance 100 gives d = 99. Slot
    // 12 (base 64, range 64..95) misses, slot 13 (base 96, 5 extra bits) hits with value 3. This
    // writes 13 in 6 bits, then 0 in 1 bit, then 3 through the low-bits table.
    for (std::uint32_t dslot = 4; dslot < kDistSymbols; ++dslot) {
        const std::uint32_t dextra = dslot / 2 - 1;
        const std::uint64_t base = std::uint64_t{2u | (dslot & 1)} << dextra;
        if (d < base || d >= base + (std::uint64_t{1} << dextra))
            continue;
        const auto value = static_cast<std::uint32_t>(d - base);
        m_block.put(dslot, kDistBits);
        if (dextra >= 4) {
            m_block.put(value >> 4, dextra - 4);
            m_block.put(value & 15, kLowBits);
        } else {
            m_block.put(value, dextra);
        }
        return;
    }
}

void LzStreamWriter::filter(FilterType type, std::uint32_t offset, std::uint32_t length,
                            std::uint32_t channels)
{
    // Main symbol 256 introduces a filter: its start offset and length as numbers, then a 3-bit
    // type.
    m_block.put(256, kMainBits);
    number(offset);
    number(length);
    m_block.put(static_cast<std::uint32_t>(type), 3);
    if (type == FilterType::Delta)
        m_block.put(channels - 1, 5);
}

void LzStreamWriter::endBlock()
{
    // The block is rebuilt in a fresh buffer so the tables, when present, come before the symbols
    // already collected in m_block.
    Bits block;
    const bool tables = !m_tablesWritten;
    if (tables) {
        for (std::uint32_t i = 0; i < kLevelSymbols; ++i)
            block.put(kLevelBits, 4);
        const std::pair<std::uint32_t, std::uint32_t> runs[] = {
            {kMainSymbols, kMainBits}, {kDistSymbols, kDistBits},
            {kLowSymbols, kLowBits}, {kLenSymbols, kLenBits}};
        for (const auto &[symbols, bits] : runs)
            for (std::uint32_t i = 0; i < symbols; ++i)
                block.put(bits, kLevelBits);
        m_tablesWritten = true;
    }
    // The collected bits are copied with their exact bit count. Full bytes go first, then only the
    // used top bits of a partial last byte.
    for (std::uint64_t i = 0; i < m_block.count / 8; ++i)
        block.put(m_block.bytes[i], 8);
    if (const auto rest = static_cast<std::uint32_t>(m_block.count % 8))
        block.put(m_block.bytes.back() >> (8 - rest), rest);
    m_block = {};
    // An empty block still gets one bit, so size is at least 1 and lastBits stays within 1..8.
    if (block.count == 0)
        block.put(0, 1);

    const auto size = static_cast<std::uint32_t>(block.bytes.size());
    // Number of bits used in the final byte. For example, 7995 bits give 1000 bytes and lastBits
    // 3. With sizeBytes 2 and tables, the flags come to 2 | 8 | 0x80 = 0x8A.
    const std::uint32_t lastBits = static_cast<std::uint32_t>(block.count - (size - 1) * 8ull);
    const std::uint32_t sizeBytes = size < 0x100 ? 1 : size < 0x10000 ? 2 : 3;
    // The last-block flag is set by finish() on the final header.
    const std::uint8_t flags
        = static_cast<std::uint8_t>((lastBits - 1) | ((sizeBytes - 1) << 3) | (tables ? 0x80 : 0));
    // Remembered so that finish() can find the header of the block that turns out to be the last.
    m_lastHeader = m_out.size();
    m_out.push_back(flags);
    // The check byte XORs a fixed constant with the flags and every size byte.
    m_out.push_back(static_cast<std::uint8_t>(0x5a ^ flags ^ size ^ (size >> 8) ^ (size >> 16)));
    for (std::uint32_t i = 0; i < sizeBytes; ++i)
        m_out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    m_out.insert(m_out.end(), block.bytes.begin(), block.bytes.end());
}

// A stream needs at least one block to mark, so an empty writer still emits an empty block here.
std::vector<std::uint8_t> LzStreamWriter::finish()
{
    if (m_block.count > 0 || m_out.empty())
        endBlock();
    // The copy is marked, so m_out itself stays unmarked.
    std::vector<std::uint8_t> out = m_out;
    // Mark the last block: flag 0x40, and the checksum byte follows the flags.
    out[m_lastHeader] ^= 0x40;
    // Because the check byte XORs in the flags, flipping 0x40 in both keeps the header consistent.
    out[m_lastHeader + 1] ^= 0x40;
    return out;
}

// The output is grouped by channel rather than interleaved, and each stored byte is previous minus
// current. For example, with 3 channels, plain 10,20,30,12,22,33 becomes 246,254, 236,254,
// 226,253.
std::vector<std::uint8_t> deltaEncode(
    const std::vector<std::uint8_t>& plain, std::uint32_t channels)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint8_t previous = 0;
        for (std::size_t pos = channel; pos < plain.size(); pos += channels) {
            out.push_back(static_cast<std::uint8_t>(previous - plain[pos]));
            previous = plain[pos];
        }
    }
    return out;
}

// window is never cleared, so repeated calls continue one solid stream. output is cleared on each
// call, and it can end up longer than size because the last step may overshoot.
std::vector<std::uint8_t> LzSample::make(std::size_t size, std::uint64_t maxDistance)
{
    LzStreamWriter lz;
    output.clear();
    // Every decoded byte goes to the window, but only bytes the decoder outputs unchanged go to
    // output.
    auto keep = [this](std::uint8_t b, bool out) {
        window.push_back(b);
        if (out)
            output.push_back(b);
    };
    while (output.size() < size) {
        const std::uint32_t choice = random() % 100;
        // Once the window has grown 1000 bytes past a straddle position, a 50-byte match is
        // emitted that starts 10 bytes before that position, so the copy runs across it. Each
        // position is used once.
        if (!straddle.empty() && window.size() > straddle.front() + 1000) {
            const std::uint64_t distance = window.size() - (straddle.front() - 10);
            straddle.erase(straddle.begin());
            lz.match(50, distance);
            for (std::uint32_t i = 0; i < 50; ++i)
                keep(window[window.size() - distance], true);
        } else if (codeFilters && choice < 1 && output.size() + 70000 < size) {
            // Bytes rich in x86 CALL/JMP and ARM BL opcodes, under one of the code filters.
            const std::uint32_t length = 20000 + random() % 30000;
            // Types 1..3 are E8, E8E9 and Arm.
            const auto type = static_cast<LzStreamWriter::FilterType>(1 + random() % 3);
            lz.filter(type, 0, length);
            static constexpr std::uint8_t kOpcodes[] = {0xe8, 0xe9, 0xeb, 0x00, 0xff};
            for (std::uint32_t i = 0; i < length; ++i) {
                const auto b = static_cast<std::uint8_t>(
                    random() % 4 == 0 ? kOpcodes[random() % 5] : random());
                lz.literal(b);
                keep(b, true);
            }
        } else if (choice < 1 && output.size() + 70000 < size) {
            // A filtered region: the stream holds its DELTA form.
            const std::uint32_t length = 40000 + random() % 30000;
            std::vector<std::uint8_t> plain(length);
            for (std::uint32_t i = 0; i < length; ++i)
                plain[i] = static_cast<std::uint8_t>(i / 3 + (i % 3) * 50 + random() % 3);
            lz.filter(LzStreamWriter::FilterType::Delta, 0, length, 3);
            for (const std::uint8_t b : deltaEncode(plain, 3)) {
                lz.literal(b);
                // The window holds the delta form the decoder writes. The output gets the plain
                // bytes that the filter restores.
                keep(b, false);
            }
            output.insert(output.end(), plain.begin(), plain.end());
        } else if (choice < 50 || window.size() < 4) {
            const std::uint32_t run = 1 + random() % 40;
            for (std::uint32_t i = 0; i < run; ++i) {
                const auto b = static_cast<std::uint8_t>(random() % 7 + 'a');
                lz.literal(b);
                keep(b, true);
            }
        } else {
            const std::uint64_t reach = std::min<std::uint64_t>(window.size(), maxDistance);
            const std::uint64_t distance = 1 + random() % reach;
            // Usually 5..64 bytes. For choices 95..99 it is up to 3004, which exercises long
            // length slots.
            const std::uint32_t length = 5 + random() % (choice < 95 ? 60 : 3000);
            lz.match(length, distance);
            // Copied one byte at a time, so a distance shorter than the length repeats recent
            // bytes as an LZ decoder does.
            for (std::uint32_t i = 0; i < length; ++i)
                keep(window[window.size() - distance], true);
        }
        // Large samples are split into blocks of roughly 300000 bytes, so multi-block decoding is
        // covered.
        if (lz.pendingBytes() > 300000)
            lz.endBlock();
    }
    return lz.finish();
}

} // namespace tv::test
