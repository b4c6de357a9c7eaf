/*
 * Decodes RAR 2.0 compressed data into a 1 MiB sliding window and passes it to EntryOutput in
 * flushes. decode() first reads Huffman tables; for a non-solid entry it clears all state before
 * doing so. It then loops over symbols, either from the LZ tables or, in a multimedia block, from
 * per-channel tables whose bytes go through an adaptive predictor. LZ symbols cover literals, new
 * matches, repeats of the last match or of one of four earlier distances, short matches, and a
 * table switch. Tables, predictor state and distance history live in the object, so a solid entry
 * continues where the previous one stopped; m_written marks how much of the window has gone out.
 */
#include "rar/rar4/unpack20.h"

#include "rar/rar4/bit_input.h"
#include "rar/rar4/entry_output.h"
#include "rar/rar4/length_tables.h"

#include <cstdlib>

namespace tv::rar {

namespace {

constexpr std::size_t kWindowSize = 0x100000; // the largest RAR 2.0 dictionary
// Flushing starts once the unwritten part comes within this many bytes of the window size, before
// new bytes could wrap over ones not yet written.
constexpr std::size_t kFlushMargin = 0x1000;
constexpr std::size_t kBitLengthSymbols = 19;

// A distance slot n covers kDistBase[n] plus kDistBits[n] extra bits, and decode() then adds 1.
// For example, slot 10 covers 33 to 64.
constexpr std::uint32_t kDistBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::uint8_t kDistBits[48] = {0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,
                                        6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 11, 11,
                                        12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16,
                                        16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

} // namespace

Unpack20::Unpack20() : m_window(kWindowSize) {}

void Unpack20::resetState()
{
    m_lengths = {};
    m_audioBlock = false;
    m_channels = 1;
    m_channel = 0;
    m_channelDelta = 0;
    m_audio = {};
    m_oldDist = {};
    m_oldDistPos = 0;
    m_lastDist = 0;
    m_lastLength = 0;
}

bool Unpack20::readTables(BitInput &in)
{
    // Bit 15 selects an audio block. A clear bit 14 means the new lengths are absolute rather than
    // added to the previous table.
    const std::uint32_t head = in.peek16();
    m_audioBlock = head & 0x8000;
    if (!(head & 0x4000))
        m_lengths = {};
    in.skip(2);
    std::size_t tableSize = kMainSymbols + kDistSymbols + kRepSymbols;
    if (m_audioBlock) {
        // Two bits give 1 to 4 channels; the current channel index restarts if it is now out of
        // range.
        m_channels = in.readBits(2) + 1;
        if (m_channel >= m_channels)
            m_channel = 0;
        tableSize = kAudioSymbols * m_channels;
    }
    std::array<std::uint8_t, kBitLengthSymbols> bitLengths{};
    // Nineteen 4-bit lengths define the code that sends the table itself.
    for (std::uint8_t &length : bitLengths)
        length = static_cast<std::uint8_t>(in.readBits(4));
    HuffmanDecoder lengthCodes;
    if (!lengthCodes.build(bitLengths))
        return false;

    std::array<std::uint8_t, kAudioSymbols * kMaxChannels> table{};
    for (std::size_t i = 0; i < tableSize;) {
        const int symbol = lengthCodes.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < 16) {
            // Adds to the previous table's length modulo 16; for example, old length 14 with
            // symbol 5 gives 3.
            table[i] = static_cast<std::uint8_t>((symbol + m_lengths[i]) & 0xf);
            ++i;
        } else if (symbol == 16) {
            if (i == 0)
                return false;
            for (unsigned n = in.readBits(2) + 3; n > 0 && i < tableSize; --n, ++i)
                table[i] = table[i - 1];
        } else {
            // Symbol 17 writes 3 to 10 zeros and symbol 18 writes 11 to 138; every run stops at
            // tableSize.
            const unsigned count = symbol == 17 ? in.readBits(3) + 3 : in.readBits(7) + 11;
            for (unsigned n = 0; n < count && i < tableSize; ++n)
                table[i++] = 0;
        }
    }
    if (in.overrun())
        return false;
    const std::span<const std::uint8_t> all(table);
    if (m_audioBlock) {
        for (unsigned c = 0; c < m_channels; ++c)
            if (!m_audioCodes[c].build(all.subspan(c * kAudioSymbols, kAudioSymbols)))
                return false;
    } else if (!m_main.build(all.subspan(0, kMainSymbols))
               || !m_dist.build(all.subspan(kMainSymbols, kDistSymbols))
               || !m_rep.build(all.subspan(kMainSymbols + kDistSymbols, kRepSymbols))) {
        return false;
    }
    // Kept as the base for the next delta-coded table. Entries past tableSize are zero, since
    // table starts cleared.
    m_lengths = table;
    return true;
}

// After an entry's last byte a solid stream may switch tables for the next entry.
void Unpack20::readLastTables(BitInput &in)
{
    if (!in.hasBytes(5))
        return;
    if (m_audioBlock) {
        // One symbol is decoded after the entry's data. The table-switch code (256 for audio, 269
        // for LZ) is followed by new tables; any other symbol is read and dropped.
        if (m_audioCodes[m_channel].decode(in) == 256)
            readTables(in);
    } else if (m_main.decode(in) == 269) {
        readTables(in);
    }
}

// Predicts the channel's next byte from its last byte, its four past deltas and the shared last
// channel delta, weighted by k, then subtracts the decoded symbol. dif sums how large the error
// would have been with each single coefficient nudged either way.
std::uint8_t Unpack20::decodeAudio(int delta)
{
    Audio &v = m_audio[m_channel];
    ++v.byteCount;
    v.d4 = v.d3;
    v.d3 = v.d2;
    v.d2 = v.lastDelta - v.d1;
    v.d1 = v.lastDelta;
    int predicted = 8 * v.lastChar + v.k[0] * v.d1 + v.k[1] * v.d2 + v.k[2] * v.d3 + v.k[3] * v.d4
                    + v.k[4] * m_channelDelta;
    // The prediction is scaled back by 8, matching the 8 * lastChar term, and kept to one byte.
    predicted = (predicted >> 3) & 0xff;
    const unsigned ch = static_cast<unsigned>(predicted - delta);
    const int d = static_cast<signed char>(delta) * 8;
    const int others[5] = {v.d1, v.d2, v.d3, v.d4, m_channelDelta};
    // dif[0] tracks no change; dif[1 + 2i] and dif[2 + 2i] track the error with d - others[i] and
    // d + others[i].
    v.dif[0] += static_cast<unsigned>(std::abs(d));
    for (int i = 0; i < 5; ++i) {
        v.dif[1 + 2 * i] += static_cast<unsigned>(std::abs(d - others[i]));
        v.dif[2 + 2 * i] += static_cast<unsigned>(std::abs(d + others[i]));
    }
    // m_channelDelta is set from this channel and feeds the prediction of the next channel in the
    // interleave.
    m_channelDelta = v.lastDelta = static_cast<signed char>(ch - static_cast<unsigned>(v.lastChar));
    v.lastChar = static_cast<int>(ch & 0xff);
    // Every 32 bytes the smallest sum wins and steps one coefficient by one, keeping it within -17
    // to 16; all sums then restart at zero.
    if ((v.byteCount & 0x1f) == 0) {
        unsigned minDif = v.dif[0];
        unsigned best = 0;
        v.dif[0] = 0;
        for (unsigned i = 1; i < v.dif.size(); ++i) {
            if (v.dif[i] < minDif) {
                minDif = v.dif[i];
                best = i;
            }
            v.dif[i] = 0;
        }
        // Odd: lower coefficient (best - 1) / 2, even: raise it.
        if (best != 0) {
            int &k = v.k[(best - 1) / 2];
            if (best % 2 == 1) {
                if (k >= -16)
                    --k;
            } else if (k < 16) {
                ++k;
            }
        }
    }
    return static_cast<std::uint8_t>(ch);
}

void Unpack20::match(std::uint32_t length, std::uint32_t distance)
{
    // The history is a four-slot ring: m_oldDistPos keeps counting up and & 3 picks the slot.
    // Repeated matches are recorded as well.
    m_oldDist[m_oldDistPos++ & 3] = distance;
    m_lastDist = distance;
    m_lastLength = length;
    m_window.copy(distance, length);
}

bool Unpack20::flush(EntryOutput &out)
{
    bool ok = true;
    // Writes window bytes from m_written to the current position in whatever pieces visit()
    // yields, stopping at the first refused write. m_written advances even then, and the caller
    // stops with Error::Write.
    m_window.visit(m_written, m_window.position(), [&](const std::uint8_t *data, std::size_t size) {
        ok = out.write(data, size);
        return ok;
    });
    m_written = m_window.position();
    return ok;
}

Error Unpack20::decode(BitInput &in, EntryOutput &out, bool solid, std::string &why)
{
    // A solid entry keeps tables, predictor and distance history from the previous entry.
    if (!solid) {
        resetState();
        if (!readTables(in)) {
            why = "damaged Huffman table";
            return Error::Format;
        }
    }
    // Window bytes before this point belong to earlier entries; only what is added from here is
    // written for this one.
    m_written = m_window.position();
    const std::uint64_t start = m_written;
    const auto damaged = [&why](const char *text) {
        why = text;
        return Error::Format;
    };

    // Runs until the window has grown by the size the header expects.
    while (m_window.position() - start < out.expected()) {
        if (in.overrun() || in.sourceFailed())
            return damaged("packed data ends early");
        if (m_window.position() - m_written >= m_window.size() - kFlushMargin && !flush(out))
            return Error::Write;
        if (m_audioBlock) {
            const int symbol = m_audioCodes[m_channel].decode(in);
            if (symbol < 0)
                return damaged("damaged audio data");
            // In an audio block, 256 switches tables instead of giving a byte.
            if (symbol == 256) {
                if (!readTables(in))
                    return damaged("damaged Huffman table");
                continue;
            }
            m_window.put(decodeAudio(symbol));
            // Channels interleave byte by byte: with 3 channels the bytes go 0, 1, 2, 0 and so on.
            if (++m_channel == m_channels)
                m_channel = 0;
            continue;
        }
        const int symbol = m_main.decode(in);
        if (symbol < 0)
            return damaged("damaged LZ data");
        if (symbol < 256) {
            m_window.put(static_cast<std::uint8_t>(symbol));
        } else if (symbol > 269) {
            const unsigned slot = static_cast<unsigned>(symbol - 270);
            // Symbols from 270 on are new matches. Long distances lengthen the match: a distance
            // of 0x50000 adds 2.
            std::uint32_t length = kLengthBase[slot] + 3u;
            if (kLengthBits[slot] > 0)
                length += in.readBits(kLengthBits[slot]);
            const int distSlot = m_dist.decode(in);
            if (distSlot < 0)
                return damaged("damaged LZ data");
            std::uint32_t distance = kDistBase[distSlot] + 1;
            if (kDistBits[distSlot] > 0)
                distance += in.readBits(kDistBits[distSlot]);
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000)
                    ++length;
            }
            match(length, distance);
        } else if (symbol == 269) {
            if (!readTables(in))
                return damaged("damaged Huffman table");
        } else if (symbol == 256) {
            // Symbol 256 repeats the last match exactly and records its distance again.
            match(m_lastLength, m_lastDist);
        } else if (symbol < 261) {
            // Symbols 257 to 260 take the 1st to 4th most recent distance. Since m_oldDistPos
            // points past the newest slot, 257 gives the last one stored. The length comes from
            // the rep table, and the thresholds start lower than for new matches.
            const std::uint32_t distance =
                m_oldDist[(m_oldDistPos - static_cast<unsigned>(symbol - 256)) & 3];
            const int slot = m_rep.decode(in);
            if (slot < 0)
                return damaged("damaged LZ data");
            std::uint32_t length = kLengthBase[slot] + 2u;
            if (kLengthBits[slot] > 0)
                length += in.readBits(kLengthBits[slot]);
            if (distance >= 0x101) {
                ++length;
                if (distance >= 0x2000) {
                    ++length;
                    if (distance >= 0x40000)
                        ++length;
                }
            }
            match(length, distance);
        } else {
            // The remaining symbols from 261 to 268 are two-byte matches with short distances.
            const unsigned slot = static_cast<unsigned>(symbol - 261);
            const std::uint32_t distance = kShortBase[slot] + 1u + in.readBits(kShortBits[slot]);
            match(2, distance);
        }
    }
    if (in.overrun() || in.sourceFailed())
        return damaged("packed data ends early");
    // A trailing table switch is consumed now, so a following solid entry starts with the right
    // tables.
    readLastTables(in);
    if (!flush(out))
        return Error::Write;
    return Error::None;
}

} // namespace tv::rar
