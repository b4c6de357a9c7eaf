#pragma once

// Writes RAR5 LZ streams for the decoder tests: fixed-length codes for every symbol (so no
// Huffman construction is needed here), literals, matches, and DELTA filters. Its output is
// what the decoder must turn back into the data the test chose.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tv::test {

class LzStreamWriter
{
public:
    void literal(std::uint8_t byte);
    // A match of length bytes at distance (the decoder's length bonus for far matches is
    // taken into account: length is what comes out, at least 5).
    void match(std::uint32_t length, std::uint64_t distance);
    // A filter over length bytes starting offset bytes after the current position.
    enum class FilterType : std::uint32_t { Delta = 0, E8 = 1, E8E9 = 2, Arm = 3 };
    void filter(FilterType type, std::uint32_t offset, std::uint32_t length,
                std::uint32_t channels = 1);
    // Ends the current block; the next symbols go into a new one (tables only in the first).
    void endBlock();
    std::size_t pendingBytes() const { return m_block.bytes.size(); }

    // The stream so far, its last block marked as the last one.
    std::vector<std::uint8_t> finish();

private:
    struct Bits
    {
        std::vector<std::uint8_t> bytes;
        std::uint64_t count = 0;
        void put(std::uint32_t value, std::uint32_t bits);
    };
    void number(std::uint32_t value);

    Bits m_block;
    std::vector<std::uint8_t> m_out;
    bool m_tablesWritten = false;
    std::size_t m_lastHeader = 0;
};

// The data DELTA stores for plain bytes: channel by channel, each byte as the difference
// to the channel's previous byte.
std::vector<std::uint8_t> deltaEncode(
    const std::vector<std::uint8_t>& plain, std::uint32_t channels);

// Data made of literal runs, near and far matches and DELTA-filtered regions, with its stream.
// `window` is what the decoder's window holds across a solid stream (filters change only
// output), `output` what must come out of the last make(). With codeFilters the filtered
// regions are machine code under the E8, E8E9 and ARM filters instead; `output` then holds
// them unfiltered, and only an independent decoder can tell what must come out.
struct LzSample
{
    std::vector<std::uint8_t> window;
    std::vector<std::uint8_t> output;
    std::mt19937 random{2024};
    // Stream positions to copy across with one match each (ends of the decoder's ring buffer).
    std::vector<std::uint64_t> straddle;
    bool codeFilters = false;

    std::vector<std::uint8_t> make(std::size_t size, std::uint64_t maxDistance);
};

} // namespace tv::test
