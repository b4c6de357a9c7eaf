/*
 * Decodes a RAR5 LZ stream into a ring-buffer window and hands the result to a sink. unpack()
 * reads block headers and Huffman tables, then decodes main-table symbols: literals are stored
 * directly, matches and repeats are copied from earlier window data, and filter records are
 * queued. All positions are absolute in the stream, and the ring is indexed by masking them. Since
 * m_unpacked runs ahead of m_written, flush() can hold back bytes that a pending filter still
 * covers. The window starts small and doubles as data arrives, so prepareWindow() must run before
 * any decoding.
 */
#include "rar/rar5/unpack.h"

#include <algorithm>
#include <cstring>

namespace tv::rar::rar5 {

namespace {

// The main table's symbols, as unpack() splits them: 0..255 literals, 256 a filter, 257 repeat of
// the last match, 258..261 a recent distance, 262..305 a length slot with a new distance.
constexpr std::uint32_t kMainSymbols = 306;   // 256 literals, filter, repeat, 4 recent, 44 lengths
constexpr std::uint32_t kDistanceSymbols = 64;
constexpr std::uint32_t kLowDistanceSymbols = 16;
constexpr std::uint32_t kLengthSymbols = 44;
constexpr std::uint32_t kLevelSymbols = 20;
// Total code lengths read by readTables, 306+64+16+44 = 430, split into the four tables in this
// order.
constexpr std::uint32_t kTableSize =
    kMainSymbols + kDistanceSymbols + kLowDistanceSymbols + kLengthSymbols;

constexpr std::uint32_t kMaxFilterLength = 0x400000;
constexpr std::size_t kMaxFilters = 8192;
constexpr std::uint64_t kMinWindow = std::uint64_t{8} << 20; // room for the longest filter
constexpr std::uint64_t kFirstWindow = 256 * 1024;            // what a stream starts with
constexpr std::uint64_t kMatchMargin = 0x2000;                // more than the longest match

} // namespace

void Unpacker::prepareWindow(std::uint64_t windowSize, bool solid)
{
    // The floor keeps room for the longest filter even when the stated dictionary is smaller: a 4
    // MiB file still gets an 8 MiB limit.
    m_windowLimit = std::max(windowSize, kMinWindow);
    // In a solid archive, positions, tables, recent distances and pending filters all carry over,
    // so matches may reach into the previous file.
    if (!solid) {
        m_unpacked = m_written = 0;
        m_haveTables = false;
        m_recent = {};
        m_lastLength = 0;
        m_filters.clear();
    }
    growWindow();
}

void Unpacker::growWindow()
{
    // Example with the window at 256 KiB: once m_unpacked passes 253952, 256 KiB is below
    // m_unpacked + 0x2000, so the size doubles to 512 KiB.
    std::uint64_t size = std::max<std::uint64_t>(m_window.size(), kFirstWindow);
    while (size < m_windowLimit && size < m_unpacked + kMatchMargin)
        size *= 2;
    // The cap never falls below the current size, so a later solid file with a smaller dictionary
    // does not shrink the window.
    size = std::min(size, std::max<std::uint64_t>(m_windowLimit, m_window.size()));
    if (size > m_window.size())
        resizeWindow(size);
    // Once the limit is reached, m_growAt becomes UINT64_MAX and the decode loop stops calling
    // this.
    m_growAt = m_window.size() < m_windowLimit ? m_window.size() - kMatchMargin : UINT64_MAX;
}

void Unpacker::resizeWindow(std::uint64_t size)
{
    // The data unpacked so far keeps its stream positions, now masked into the larger ring.
    std::vector<std::uint8_t> grown(size, 0);
    // Only the last window-size bytes still exist, and on the first call the window is empty, so
    // nothing is copied.
    const std::uint64_t keep = std::min<std::uint64_t>(m_unpacked, m_window.size());
    for (std::uint64_t pos = m_unpacked - keep; pos < m_unpacked;) {
        // m_mask is still the old ring's mask here, and it is updated only after the copy.
        const std::uint64_t from = pos & m_mask;
        const std::uint64_t to = pos & (size - 1);
        // Each piece stops where either ring wraps, so each memcpy is contiguous on both sides.
        const std::uint64_t piece
            = std::min({m_unpacked - pos, m_window.size() - from, size - to});
        std::memcpy(grown.data() + to, m_window.data() + from, piece);
        pos += piece;
    }
    m_window = std::move(grown);
    m_mask = size - 1;
}

std::uint32_t Unpacker::decode(const HuffmanTable &table)
{
    std::uint32_t length = 0;
    const std::uint32_t symbol = table.decode(m_input.peek16(), length);
    m_input.skip(length);
    return symbol;
}

bool Unpacker::readBlockHeader(BlockHeader &header)
{
    m_input.alignToByte();
    if (!m_input.fill())
        return false;
    const std::uint32_t flags = m_input.bits(8);
    // Bits 3..4 give a size field of 1 to 3 bytes, and the value for 4 is rejected.
    const std::uint32_t sizeBytes = ((flags >> 3) & 3) + 1;
    if (sizeBytes == 4)
        return false;
    const std::uint32_t check = m_input.bits(8);
    std::uint32_t size = 0;
    for (std::uint32_t i = 0; i < sizeBytes; ++i)
        size |= m_input.bits(8) << (8 * i);
    // Checks the header against a one-byte value mixed from the flags and all three bytes of the
    // size.
    const std::uint32_t expected = (0x5a ^ flags ^ size ^ (size >> 8) ^ (size >> 16)) & 0xff;
    if (check != expected)
        return false;
    // The last byte of the block holds (flags & 7) + 1 bits of data.
    const std::uint64_t start = m_input.bytePosition();
    // Example: start 100, size 10, flags & 7 = 2 gives (110 * 8) - 8 + 3 = 875, that is 3 bits
    // into byte 109.
    header.endBit = (start + size) * 8 - 8 + (flags & 7) + 1;
    if (size == 0)
        header.endBit = start * 8;
    header.last = (flags & 0x40) != 0;
    header.tables = (flags & 0x80) != 0;
    return true;
}

bool Unpacker::readTables()
{
    if (!m_input.fill())
        return false;
    std::array<std::uint8_t, kLevelSymbols> levelLengths{};
    for (std::uint32_t i = 0; i < kLevelSymbols;) {
        const std::uint32_t length = m_input.bits(4);
        // A length of 15 followed by a count of 0 is a literal 15. A count n > 0 gives n + 2
        // zeros, so 15 then 3 writes five zeros, cut off at 20 entries.
        if (length == 15) {
            std::uint32_t zeros = m_input.bits(4);
            if (zeros == 0) {
                levelLengths[i++] = 15;
            } else {
                for (zeros += 2; zeros > 0 && i < kLevelSymbols; --zeros)
                    levelLengths[i++] = 0;
            }
        } else {
            levelLengths[i++] = static_cast<std::uint8_t>(length);
        }
    }
    HuffmanTable levels;
    levels.build(levelLengths.data(), levelLengths.size());

    std::array<std::uint8_t, kTableSize> lengths{};
    for (std::uint32_t i = 0; i < kTableSize;) {
        if (!m_input.fill())
            return false;
        // fill() runs before each level code, because one code with its repeat count can take up
        // to 7 extra bits.
        const std::uint32_t code = decode(levels);
        if (code < 16) {
            lengths[i++] = static_cast<std::uint8_t>(code);
        } else if (code < 18) {
            // Repeats the previous length.
            std::uint32_t count = code == 16 ? m_input.bits(3) + 3 : m_input.bits(7) + 11;
            // A repeat with no previous length is malformed.
            if (i == 0)
                return false;
            for (; count > 0 && i < kTableSize; --count, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            std::uint32_t count = code == 18 ? m_input.bits(3) + 3 : m_input.bits(7) + 11;
            for (; count > 0 && i < kTableSize; --count)
                lengths[i++] = 0;
        }
    }
    const std::uint8_t *p = lengths.data();
    m_main.build(p, kMainSymbols);
    m_distance.build(p += kMainSymbols, kDistanceSymbols);
    m_lowDistance.build(p += kDistanceSymbols, kLowDistanceSymbols);
    m_length.build(p += kLowDistanceSymbols, kLengthSymbols);
    m_haveTables = true;
    return true;
}

bool Unpacker::readFilter()
{
    auto number = [this] {
        // A 2-bit byte count (1..4) followed by that many little-endian bytes.
        const std::uint32_t bytes = m_input.bits(2) + 1;
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < bytes; ++i)
            value |= m_input.bits(8) << (8 * i);
        return value;
    };
    Filter filter;
    // The start is coded relative to the current unpack position and stored as an absolute one.
    filter.start = m_unpacked + number();
    filter.length = number();
    filter.type = static_cast<Filter::Type>(m_input.bits(3));
    if (filter.type == Filter::Delta)
        filter.channels = m_input.bits(5) + 1;
    if (filter.type > Filter::Arm || filter.length > kMaxFilterLength)
        return false;
    // Empty filters are accepted but not queued.
    if (filter.length == 0)
        return true;
    // When the queue is full, flush() first tries to hand out data and retire finished filters. If
    // that frees no room, the block is rejected.
    if (m_filters.size() >= kMaxFilters && !flush(false))
        return false;
    if (m_filters.size() >= kMaxFilters)
        return false;
    m_filters.push_back(filter);
    return true;
}

std::uint32_t Unpacker::slotToLength(std::uint32_t slot)
{
    if (slot < 8)
        return slot + 2;
    // Example: slot 8 gives extra 1 and 2 + (4 << 1) = 10, plus 1 bit, for 10..11. Slot 12 starts
    // at 18, so the ranges join without gaps.
    const std::uint32_t extra = slot / 4 - 1;
    return 2 + ((4 | (slot & 3)) << extra) + m_input.bits(extra);
}

bool Unpacker::copyMatch(std::uint32_t length, std::uint64_t distance)
{
    // Matches reach back into data of this stream only.
    if (distance == 0 || distance > m_unpacked || distance > m_window.size())
        return false;
    std::uint64_t from = m_unpacked - distance;
    const std::uint64_t size = m_window.size();
    std::uint8_t *window = m_window.data();
    const std::uint64_t src = from & m_mask;
    const std::uint64_t dst = m_unpacked & m_mask;
    // memcpy is used only when the ranges cannot overlap and neither one wraps the ring.
    if (distance >= length && src + length <= size && dst + length <= size) {
        std::memcpy(window + dst, window + src, length);
    } else {
        // The byte-by-byte copy also reproduces overlapping matches: distance 1 with length 5
        // repeats the last byte five times.
        for (std::uint32_t i = 0; i < length; ++i, ++from)
            window[(m_unpacked + i) & m_mask] = window[from & m_mask];
    }
    m_unpacked += length;
    return true;
}

bool Unpacker::deliver(std::uint64_t from, std::uint64_t to)
{
    while (from < to) {
        const std::uint64_t index = from & m_mask;
        // Pieces stop at the ring's end, so the sink always gets contiguous memory.
        const std::uint64_t piece = std::min(to - from, m_window.size() - index);
        if (!m_sink->write(m_window.data() + index, static_cast<std::size_t>(piece)))
            return false;
        from += piece;
    }
    return true;
}

bool Unpacker::flush(bool final)
{
    while (m_written < m_unpacked) {
        if (m_filters.empty()) {
            if (!deliver(m_written, m_unpacked))
                return false;
            m_written = m_unpacked;
            break;
        }
        const Filter filter = m_filters.front();
        if (filter.start < m_written) { // overlaps data already handed out: dropped
            m_filters.pop_front();
            continue;
        }
        if (filter.start > m_written) {
            // Data before the filter's start goes out unchanged, but never past what is unpacked.
            const std::uint64_t to = std::min(filter.start, m_unpacked);
            if (!deliver(m_written, to))
                return false;
            m_written = to;
            continue;
        }
        std::uint64_t end = filter.start + filter.length;
        if (end > m_unpacked) {
            // Before the end of the file, the loop waits until the filter's whole range has been
            // unpacked.
            if (!final)
                break;
            end = m_unpacked;
        }
        const auto size = static_cast<std::size_t>(end - filter.start);
        m_filterIn.resize(size);
        m_filterOut.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            m_filterIn[i] = m_window[(filter.start + i) & m_mask];
        // Filters see their offset from the start of this file, not from the start of the solid
        // stream.
        applyFilter(filter, m_filterIn.data(), size, filter.start - m_fileStart,
                    m_filterOut.data());
        if (!m_sink->write(m_filterOut.data(), size))
            return false;
        m_written = end;
        m_filters.pop_front();
    }
    if (final)
        m_filters.clear();
    return true;
}

Unpacker::Result Unpacker::unpack(ByteSource &source, Sink &sink, std::uint64_t windowSize,
                                  bool solid)
{
    if (windowSize > kMaxWindow)
        return Result::Format;
    prepareWindow(windowSize, solid);
    m_sink = &sink;
    // In a solid stream this is the continuing absolute position, not zero.
    m_fileStart = m_unpacked;
    m_input.start(source);

    BlockHeader block;
    if (!readBlockHeader(block))
        return m_input.fill() ? Result::Format : Result::Input;
    if (block.tables && !readTables())
        return Result::Format;
    // The tables may come from an earlier solid file, but some block must have supplied them.
    if (!m_haveTables)
        return Result::Format;

    while (true) {
        if (!m_input.fill())
            return Result::Input;
        if (m_unpacked >= m_growAt)
            growWindow();
        if (m_input.bitPosition() >= block.endBit) {
            if (block.last)
                break;
            if (!readBlockHeader(block))
                return Result::Format;
            if (block.tables && !readTables())
                return Result::Format;
            continue;
        }
        // Once half the window is unhanded, it is flushed before new data can overwrite bytes not
        // yet written.
        if (m_unpacked - m_written >= m_window.size() / 2) {
            if (!flush(false))
                return Result::Write;
            // If a pending filter still holds back nearly the whole window, decoding further would
            // overwrite its data.
            if (m_unpacked - m_written > m_window.size() - kMatchMargin)
                return Result::Format; // a filter that never completes
        }

        const std::uint32_t symbol = decode(m_main);
        if (symbol < 256) {
            m_window[m_unpacked & m_mask] = static_cast<std::uint8_t>(symbol);
            ++m_unpacked;
            continue;
        }
        if (symbol >= 262) {
            std::uint32_t length = slotToLength(symbol - 262);
            const std::uint32_t slot = decode(m_distance);
            std::uint64_t distance = 1;
            // Slots 0..3 are distances 1..4.
            if (slot < 4) {
                distance += slot;
            } else {
                // Example: slot 10 gives extra 4 and base 1 + (2 << 4) = 33, and the low table
                // adds 0..15, for 33..48. From extra 5 up, the higher bits are read raw and
                // shifted above the 4 low-table bits.
                const std::uint32_t extra = slot / 2 - 1;
                distance += std::uint64_t{2 | (slot & 1)} << extra;
                if (extra >= 4) {
                    if (extra > 4)
                        distance += std::uint64_t{m_input.bits(extra - 4)} << 4;
                    distance += decode(m_lowDistance);
                } else {
                    distance += m_input.bits(extra);
                }
            }
            // Far matches get longer lengths: more than 0x100 adds 1, more than 0x2000 adds 2, and
            // more than 0x40000 adds 3. So distance 0x3000 with slot length 4 copies 6 bytes.
            if (distance > 0x100) {
                ++length;
                if (distance > 0x2000) {
                    ++length;
                    if (distance > 0x40000)
                        ++length;
                }
            }
            // The new distance goes to the front and the oldest one drops out.
            m_recent = {distance, m_recent[0], m_recent[1], m_recent[2]};
            m_lastLength = length;
            if (!copyMatch(length, distance))
                return Result::Format;
            continue;
        }
        if (symbol == 256) {
            if (!readFilter())
                return Result::Format;
            continue;
        }
        if (symbol == 257) {
            // Repeats the previous match's length and distance, and does nothing before any match
            // has been decoded.
            if (m_lastLength != 0 && !copyMatch(m_lastLength, m_recent[0]))
                return Result::Format;
            continue;
        }
        // 258..261: one of the four recent distances, moved to the front.
        const std::uint32_t which = symbol - 258;
        const std::uint64_t distance = m_recent[which];
        for (std::uint32_t i = which; i > 0; --i)
            m_recent[i] = m_recent[i - 1];
        m_recent[0] = distance;
        // Recent-distance matches take their length slot from the separate length table.
        const std::uint32_t length = slotToLength(decode(m_length));
        m_lastLength = length;
        if (!copyMatch(length, distance))
            return Result::Format;
    }
    return flush(true) ? Result::Ok : Result::Write;
}

} // namespace tv::rar::rar5
