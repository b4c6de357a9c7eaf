/*
 * Decodes RAR 2.9 data into a 4 MiB window, where each block is either LZ with four Huffman tables
 * or PPMd. It also applies the filters the stream schedules over ranges of output before those
 * ranges are written. decode() reads tables when needed and loops over decodeLz() or decodePpm();
 * each returns a Step to continue, end the entry, or fail with why and error set. Both paths can
 * switch block type through readTables() and queue filter records into m_filters through
 * readFilter(). flush() writes window bytes up to each pending filter's start, runs the filter on
 * a copy of its block and writes the result. State persists for solid entries, and m_tablesRead
 * says whether the next entry can reuse the LZ tables.
 */
#include "rar/rar4/unpack29.h"

#include "rar/rar4/bit_input.h"
#include "rar/rar4/entry_output.h"
#include "rar/rar4/length_tables.h"

#include <algorithm>

namespace tv::rar {

namespace {

constexpr std::size_t kWindowSize = 0x400000; // the largest RAR 2.9 dictionary
constexpr std::size_t kFlushMargin = 0x1000;  // room kept for the longest single match
constexpr std::size_t kBitLengthSymbols = 20;

// Distance slots: four of 0 extra bits, two each of 1 to 15, fourteen of 16, twelve of 18.
struct DistanceTable
{
    std::array<std::uint32_t, 60> base{};
    std::array<std::uint8_t, 60> bits{};
    // Slots are built in order, each covering 2^b distances. For example, slots 4 and 5 start at 4
    // and 6 with 1 extra bit, and the counts add up to 4 + 30 + 14 + 12 = 60 slots.
    constexpr DistanceTable()
    {
        constexpr std::uint8_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                             2, 2, 2, 2, 2, 2, 14, 0, 12};
        std::uint32_t distance = 0;
        std::size_t slot = 0;
        for (std::uint8_t b = 0; b < 19; ++b)
            for (std::uint8_t i = 0; i < counts[b]; ++i, ++slot, distance += 1u << b) {
                base[slot] = distance;
                bits[slot] = b;
            }
    }
};
constexpr DistanceTable kDistances;

} // namespace

Unpack29::Unpack29() : m_window(kWindowSize) {}

void Unpack29::resetState()
{
    m_oldDist = {};
    m_lastDist = 0;
    m_lastLength = 0;
    m_prevLowDist = 0;
    m_lowDistRepeat = 0;
    m_lengths = {};
    m_tablesRead = false;
    m_ppmBlock = false;
    m_ppmEscape = 2;
    m_filters.reset();
}

Error Unpack29::readTables(BitInput &in, std::string &why)
{
    // A table header starts on a byte boundary.
    in.alignToByte();
    const std::uint32_t head = in.peek16();
    // Bit 15 starts a PPMd block; its header is read by m_ppm, which may change the escape byte.
    // m_tablesRead is left unset, so a solid successor reads a block header again.
    if (head & 0x8000) {
        m_ppmBlock = true;
        if (!m_ppm.init(in, m_ppmEscape)) {
            why = "damaged PPMd block header";
            return Error::Format;
        }
        return Error::None;
    }
    m_ppmBlock = false;
    // The low-distance repeat state belongs to the LZ tables and restarts with them.
    m_prevLowDist = 0;
    m_lowDistRepeat = 0;
    if (!(head & 0x4000))
        m_lengths = {}; // the new lengths are not deltas of the old ones
    in.skip(2);

    std::array<std::uint8_t, kBitLengthSymbols> bitLengths{};
    for (std::size_t i = 0; i < kBitLengthSymbols;) {
        const std::uint8_t length = static_cast<std::uint8_t>(in.readBits(4));
        // A 15 is an escape: when followed by 0 it is a real 15, and when followed by n it stands
        // for n + 2 zero lengths. For example, 15 then 3 writes five zeros.
        if (length == 15) {
            const unsigned zeros = in.readBits(4);
            if (zeros == 0) {
                bitLengths[i++] = 15;
            } else {
                for (unsigned n = zeros + 2; n > 0 && i < kBitLengthSymbols; --n)
                    bitLengths[i++] = 0;
            }
        } else {
            bitLengths[i++] = length;
        }
    }
    HuffmanDecoder lengthCodes;
    if (!lengthCodes.build(bitLengths)) {
        why = "damaged Huffman table";
        return Error::Format;
    }

    std::array<std::uint8_t, kTableSize> table{};
    for (std::size_t i = 0; i < kTableSize;) {
        const int symbol = lengthCodes.decode(in);
        if (symbol < 0 || in.overrun()) {
            why = "damaged Huffman table";
            return Error::Format;
        }
        if (symbol < 16) {
            table[i] = static_cast<std::uint8_t>((symbol + m_lengths[i]) & 0xf);
            ++i;
        } else if (symbol < 18) {
            const unsigned count = symbol == 16 ? in.readBits(3) + 3 : in.readBits(7) + 11;
            if (i == 0) {
                why = "damaged Huffman table";
                return Error::Format;
            }
            for (unsigned n = 0; n < count && i < kTableSize; ++n, ++i)
                table[i] = table[i - 1];
        } else {
            const unsigned count = symbol == 18 ? in.readBits(3) + 3 : in.readBits(7) + 11;
            for (unsigned n = 0; n < count && i < kTableSize; ++n)
                table[i++] = 0;
        }
    }
    const std::span<const std::uint8_t> all(table);
    // One run of lengths is split into the main, distance, low-distance and repeat tables, in that
    // order.
    if (in.overrun() || !m_main.build(all.subspan(0, kMainSymbols))
        || !m_dist.build(all.subspan(kMainSymbols, kDistSymbols))
        || !m_lowDist.build(all.subspan(kMainSymbols + kDistSymbols, kLowDistSymbols))
        || !m_rep.build(all.subspan(kMainSymbols + kDistSymbols + kLowDistSymbols, kRepSymbols))) {
        why = "damaged Huffman table";
        return Error::Format;
    }
    m_lengths = table;
    m_tablesRead = true;
    return Error::None;
}

void Unpack29::pushDistance(std::uint32_t distance)
{
    // The newest distance goes to slot 0 and the oldest one drops out.
    m_oldDist[3] = m_oldDist[2];
    m_oldDist[2] = m_oldDist[1];
    m_oldDist[1] = m_oldDist[0];
    m_oldDist[0] = distance;
}

void Unpack29::match(std::uint32_t length, std::uint32_t distance)
{
    // The distance history is left alone here; callers push a new distance themselves first.
    m_lastLength = length;
    m_lastDist = distance;
    m_window.copy(distance, length);
}

Unpack29::Step Unpack29::readEndOfBlock(BitInput &in, std::string &why, Error &error)
{
    // Either new tables follow, or the entry ends (and the next one may bring new tables).
    const std::uint32_t bits = in.peek16();
    bool newTable = false;
    bool newFile = false;
    // With bit 15 set, only new tables follow and one bit is consumed. Otherwise two bits are
    // consumed: the entry ends, and bit 14 says whether the next entry starts with tables.
    if (bits & 0x8000) {
        newTable = true;
        in.skip(1);
    } else {
        newFile = true;
        newTable = bits & 0x4000;
        in.skip(2);
    }
    // Cleared whenever tables are due, so decode() reads them for the next solid entry.
    m_tablesRead = !newTable;
    if (newFile)
        return Step::EndOfEntry;
    error = readTables(in, why);
    return error == Error::None ? Step::Continue : Step::Failed;
}

Error Unpack29::readFilter(BitInput &in, bool fromPpm, std::string &why)
{
    const auto next = [&]() -> int {
        if (fromPpm)
            return m_ppm.decodeChar(in);
        return static_cast<int>(in.readBits(8));
    };
    const int first = next();
    if (first < 0) {
        why = "damaged PPMd data";
        return Error::Format;
    }
    // The low 3 bits of the first byte code the record length. Values 0 to 5 give 1 to 6, 6 adds 7
    // to the next byte, and 7 takes a 16-bit big-endian length. For example, 0x06 followed by 10
    // gives 17.
    std::uint32_t length = (first & 7) + 1;
    if (length == 7) {
        const int b = next();
        if (b < 0) {
            why = "damaged PPMd data";
            return Error::Format;
        }
        length = static_cast<std::uint32_t>(b) + 7;
    } else if (length == 8) {
        const int high = next();
        const int low = next();
        if (high < 0 || low < 0) {
            why = "damaged PPMd data";
            return Error::Format;
        }
        length = static_cast<std::uint32_t>(high) << 8 | static_cast<std::uint32_t>(low);
    }
    // Only the 16-bit form can produce a length of 0.
    if (length == 0) {
        why = "damaged filter record";
        return Error::Format;
    }
    std::vector<std::uint8_t> record(length);
    for (std::uint8_t &byte : record) {
        const int b = next();
        if (b < 0 || in.overrun()) {
            why = "filter record cut short";
            return Error::Format;
        }
        byte = static_cast<std::uint8_t>(b);
    }
    // The filter is registered at the current window position; flush() later compares pending
    // starts against window positions.
    return m_filters.add(static_cast<std::uint8_t>(first), record, m_window.position(), why);
}

Unpack29::Step Unpack29::decodeLz(BitInput &in, std::string &why, Error &error)
{
    const int symbol = m_main.decode(in);
    if (symbol < 0) {
        why = "damaged LZ data";
        error = Error::Format;
        return Step::Failed;
    }
    if (symbol < 256) {
        m_window.put(static_cast<std::uint8_t>(symbol));
        return Step::Continue;
    }
    if (symbol >= 271) {
        const unsigned slot = static_cast<unsigned>(symbol - 271);
        std::uint32_t length = kLengthBase[slot] + 3u;
        if (kLengthBits[slot] > 0)
            length += in.readBits(kLengthBits[slot]);
        const int distSlot = m_dist.decode(in);
        if (distSlot < 0) {
            why = "damaged LZ data";
            error = Error::Format;
            return Step::Failed;
        }
        std::uint32_t distance = kDistances.base[distSlot] + 1;
        const unsigned bits = kDistances.bits[distSlot];
        if (bits > 0) {
            // For slots above 9 the extra bits are split: the upper bits - 4 bits are read
            // directly, shifted left by 4, and the low 4 come from the low-distance table. A low
            // symbol of 16 reuses the previous low part for this distance and the next 15 that
            // need one.
            if (distSlot > 9) {
                if (bits > 4)
                    distance += in.readBits(bits - 4) << 4;
                if (m_lowDistRepeat > 0) {
                    --m_lowDistRepeat;
                    distance += m_prevLowDist;
                } else {
                    const int low = m_lowDist.decode(in);
                    if (low < 0) {
                        why = "damaged LZ data";
                        error = Error::Format;
                        return Step::Failed;
                    }
                    if (low == 16) {
                        m_lowDistRepeat = 15;
                        distance += m_prevLowDist;
                    } else {
                        distance += static_cast<std::uint32_t>(low);
                        m_prevLowDist = static_cast<std::uint32_t>(low);
                    }
                }
            } else {
                distance += in.readBits(bits);
            }
        }
        // Long distances lengthen the match as in 2.0, but there is no step at 0x101.
        if (distance >= 0x2000) {
            ++length;
            if (distance >= 0x40000)
                ++length;
        }
        pushDistance(distance);
        match(length, distance);
        return Step::Continue;
    }
    if (symbol == 256)
        return readEndOfBlock(in, why, error);
    if (symbol == 257) {
        error = readFilter(in, false, why);
        return error == Error::None ? Step::Continue : Step::Failed;
    }
    if (symbol == 258) {
        // Symbol 258 repeats the last match, and does nothing before any match exists.
        if (m_lastLength != 0)
            match(m_lastLength, m_lastDist);
        return Step::Continue;
    }
    if (symbol < 263) {
        // Symbols 259 to 262 reuse history slot 0 to 3. The chosen distance moves to the front and
        // the ones before it shift back.
        const unsigned index = static_cast<unsigned>(symbol - 259);
        const std::uint32_t distance = m_oldDist[index];
        for (unsigned i = index; i > 0; --i)
            m_oldDist[i] = m_oldDist[i - 1];
        m_oldDist[0] = distance;
        const int slot = m_rep.decode(in);
        if (slot < 0) {
            why = "damaged LZ data";
            error = Error::Format;
            return Step::Failed;
        }
        std::uint32_t length = kLengthBase[slot] + 2u;
        if (kLengthBits[slot] > 0)
            length += in.readBits(kLengthBits[slot]);
        match(length, distance);
        return Step::Continue;
    }
    // Symbols from 263 on are two-byte matches whose distance enters the history.
    const unsigned slot = static_cast<unsigned>(symbol - 263);
    std::uint32_t distance = kShortBase[slot] + 1u;
    distance += in.readBits(kShortBits[slot]);
    pushDistance(distance);
    match(2, distance);
    return Step::Continue;
}

Unpack29::Step Unpack29::decodePpm(BitInput &in, std::string &why, Error &error)
{
    const auto fail = [&]() {
        why = "damaged PPMd data";
        error = Error::Format;
        return Step::Failed;
    };
    const int c = m_ppm.decodeChar(in);
    if (c < 0)
        return fail();
    // Any byte other than the escape is a literal.
    if (c != m_ppmEscape) {
        m_window.put(static_cast<std::uint8_t>(c));
        return Step::Continue;
    }
    const int code = m_ppm.decodeChar(in);
    switch (code) {
    case 0: // LZ tables (or a new PPMd block) follow
        error = readTables(in, why);
        return error == Error::None ? Step::Continue : Step::Failed;
    case 2:
        return Step::EndOfEntry;
    case 3:
        error = readFilter(in, true, why);
        return error == Error::None ? Step::Continue : Step::Failed;
    case 4: {
        // Three distance bytes, big-endian, then a length byte. For example, 0, 1, 0, 5 gives
        // distance 258 and length 37. This distance does not enter the history.
        std::uint32_t distance = 0;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = m_ppm.decodeChar(in);
            if (b < 0)
                return fail();
            if (i == 3)
                length = static_cast<std::uint32_t>(b);
            else
                distance = distance << 8 | static_cast<std::uint32_t>(b);
        }
        match(length + 32, distance + 2);
        return Step::Continue;
    }
    case 5: {
        const int length = m_ppm.decodeChar(in);
        if (length < 0)
            return fail();
        // Repeats the previous byte 4 to 259 times.
        match(static_cast<std::uint32_t>(length) + 4, 1);
        return Step::Continue;
    }
    case -1:
        return fail();
    // Any other code, such as 1, stands for the escape byte itself.
    default: // the escape character itself
        m_window.put(static_cast<std::uint8_t>(c));
        return Step::Continue;
    }
}

bool Unpack29::flush(EntryOutput &out, bool final)
{
    const std::uint64_t end = m_window.position();
    const auto emit = [&](std::uint64_t to) {
        bool ok = true;
        m_window.visit(m_written, to, [&](const std::uint8_t *data, std::size_t size) {
            ok = out.write(data, size);
            return ok;
        });
        m_written = to;
        return ok;
    };
    auto &pending = m_filters.pending();
    // Writes in stretches that either contain no filter or are exactly one filtered block.
    while (m_written < end) {
        // Filters whose block has already gone out can no longer apply.
        while (!pending.empty() && pending.front().start < m_written)
            pending.pop_front();
        // No filter starts within what is decoded, so everything up to the current position goes
        // out unchanged.
        if (pending.empty() || pending.front().start >= end)
            return emit(end);
        const Filters29::Pending filter = pending.front();
        if (!emit(filter.start))
            return false;
        // The block is not fully decoded yet. On the final flush it is dropped and its bytes go
        // out unfiltered on the next pass.
        if (filter.start + filter.length > end) {
            if (!final)
                return true; // wait until the whole block is decoded
            pending.pop_front();
            continue;
        }
        pending.pop_front();
        m_filterData.resize(filter.length);
        // The block is copied out of the window, which may wrap. The window keeps the unfiltered
        // bytes, which later matches copy from.
        m_window.read(filter.start, m_filterData.data(), filter.length);
        // Filters see the block's offset within the entry, not within the whole stream.
        const auto fileOffset = static_cast<std::uint32_t>(filter.start - m_entryStart);
        Filters29::run(filter, m_filterData, fileOffset);
        // Further filters on exactly the same block work on the result.
        while (!pending.empty() && pending.front().start == filter.start
               && pending.front().length == m_filterData.size()) {
            Filters29::run(pending.front(), m_filterData, fileOffset);
            pending.pop_front();
        }
        if (!out.write(m_filterData.data(), m_filterData.size()))
            return false;
        m_written = filter.start + filter.length;
    }
    return true;
}

Error Unpack29::decode(BitInput &in, EntryOutput &out, bool solid, std::string &why)
{
    if (!solid)
        resetState();
    // Whatever an earlier, failed entry left behind is dropped.
    m_written = m_window.position();
    m_entryStart = m_written;

    // A solid entry goes on with the previous entry's tables unless that one's end said new
    // ones follow, or no LZ tables were read yet (a PPMd stream: its block header follows).
    Error error = Error::None;
    // A solid entry continues with the previous entry's tables unless that entry's end said new
    // ones follow.
    if (!solid || !m_tablesRead) {
        error = readTables(in, why);
        if (error != Error::None)
            return error;
    }

    const std::uint64_t limit = out.expected();
    for (;;) {
        const std::uint64_t produced = m_window.position() - m_entryStart;
        // Stops once the output passes the header's size; the CRC check decides whether the extra
        // data matters.
        if (produced > limit)
            break; // more data than the header states: the CRC check decides
        // Running out of input at or past the expected size is a normal end, since the stream need
        // not carry an end code. A failing source is always an error.
        if (in.overrun() || in.sourceFailed()) {
            if (produced >= limit && !in.sourceFailed())
                break;
            why = "packed data ends early";
            return Error::Format;
        }
        // Near a full window, a flush makes room. If the window is still nearly full afterwards,
        // an unfinished filter block is holding writes back, and decoding further would overwrite
        // it.
        if (m_window.position() - m_written >= m_window.size() - kFlushMargin) {
            if (!flush(out, false))
                return Error::Write;
            if (m_window.position() - m_written >= m_window.size() - kFlushMargin) {
                why = "filter block larger than the dictionary";
                return Error::Format;
            }
        }
        const Step step = m_ppmBlock ? decodePpm(in, why, error) : decodeLz(in, why, error);
        if (step == Step::EndOfEntry)
            break;
        if (step == Step::Failed)
            return error;
    }
    // The final flush applies every filter whose block is complete and drops the rest.
    if (!flush(out, true))
        return Error::Write;
    return Error::None;
}

} // namespace tv::rar
