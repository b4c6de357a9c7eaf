#pragma once

// The RAR5 LZ decoder: Huffman-coded literals, matches and repeat codes over a sliding window,
// with output filters. One Unpacker serves one archive; in a solid archive its window, tables
// and recent distances carry over from one file to the next.

#include "rar/archive.h"
#include "rar/rar5/bit_input.h"
#include "rar/rar5/filters.h"
#include "rar/rar5/huffman.h"

#include <array>
#include <deque>
#include <vector>

namespace tv::rar::rar5 {

class Unpacker
{
public:
    enum class Result { Ok, Format, Write, Input };

    static constexpr std::uint64_t kMaxWindow = std::uint64_t{1} << 30;

    // Unpacks one file's packed stream from source into sink. windowSize is the dictionary
    // size the file states (a power of two up to kMaxWindow): the window grows with the
    // unpacked data up to that size, so a stated size costs nothing the data does not use.
    // solid continues the previous file's state.
    Result unpack(ByteSource &source, Sink &sink, std::uint64_t windowSize, bool solid);

private:
    struct BlockHeader
    {
        std::uint64_t endBit = 0; // bit position where the block's data ends
        bool last = false;
        bool tables = false;
    };

    void prepareWindow(std::uint64_t windowSize, bool solid);
    // Grows the window, keeping its data, until the stream so far and the next match fit or
    // the limit is reached.
    void growWindow();
    void resizeWindow(std::uint64_t size);
    bool readBlockHeader(BlockHeader &header);
    bool readTables();
    bool readFilter();
    std::uint32_t decode(const HuffmanTable &table);
    std::uint32_t slotToLength(std::uint32_t slot);
    bool copyMatch(std::uint32_t length, std::uint64_t distance);
    // Hands unpacked data to the sink, through pending filters. At the end of the file
    // (final) a filter that reaches past the data is applied to what there is.
    bool flush(bool final);
    bool deliver(std::uint64_t from, std::uint64_t to);

    BitInput m_input;
    Sink *m_sink = nullptr;

    std::vector<std::uint8_t> m_window;
    std::uint64_t m_mask = 0;
    std::uint64_t m_windowLimit = 0; // the most the window may grow to for this file
    std::uint64_t m_growAt = 0;      // position from which the window must grow first
    std::uint64_t m_unpacked = 0; // absolute position of the next byte to unpack
    std::uint64_t m_written = 0;  // absolute position of the next byte to hand out
    std::uint64_t m_fileStart = 0;

    HuffmanTable m_main, m_distance, m_lowDistance, m_length;
    bool m_haveTables = false;
    std::array<std::uint64_t, 4> m_recent{};
    std::uint32_t m_lastLength = 0;

    std::deque<Filter> m_filters;
    std::vector<std::uint8_t> m_filterIn, m_filterOut;
};

} // namespace tv::rar::rar5
