#pragma once

// The decoder of RAR 2.9 data (unpack version 29): LZ blocks with Huffman tables, PPMd blocks,
// switches between the two within one stream, and filters applied on output.

#include "rar/rar4/decoder.h"
#include "rar/rar4/filters29.h"
#include "rar/rar4/huffman.h"
#include "rar/rar4/ppm_model.h"
#include "rar/rar4/window.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tv::rar {

class Unpack29 final : public Decoder
{
public:
    Unpack29();
    Error decode(BitInput &in, EntryOutput &out, bool solid, std::string &why) override;

private:
    static constexpr std::size_t kMainSymbols = 299;    // literals, lengths, control codes
    static constexpr std::size_t kDistSymbols = 60;
    static constexpr std::size_t kLowDistSymbols = 17;
    static constexpr std::size_t kRepSymbols = 28;      // lengths of repeated distances
    static constexpr std::size_t kTableSize =
        kMainSymbols + kDistSymbols + kLowDistSymbols + kRepSymbols;

    enum class Step { Continue, EndOfEntry, Failed };

    void resetState();
    Error readTables(BitInput &in, std::string &why);
    Step decodeLz(BitInput &in, std::string &why, Error &error);
    Step decodePpm(BitInput &in, std::string &why, Error &error);
    Step readEndOfBlock(BitInput &in, std::string &why, Error &error);
    Error readFilter(BitInput &in, bool fromPpm, std::string &why);
    void match(std::uint32_t length, std::uint32_t distance);
    void pushDistance(std::uint32_t distance);
    // Hands decoded bytes to out, running filters whose blocks are complete. With final set
    // everything decoded so far goes out.
    bool flush(EntryOutput &out, bool final);

    Window m_window;
    std::uint64_t m_written = 0;   // stream position up to which bytes went out
    std::uint64_t m_entryStart = 0; // stream position of the current entry's first byte

    HuffmanDecoder m_main, m_dist, m_lowDist, m_rep;
    std::array<std::uint8_t, kTableSize> m_lengths{};
    bool m_tablesRead = false;
    bool m_ppmBlock = false;
    int m_ppmEscape = 2;
    PpmModel m_ppm;

    std::array<std::uint32_t, 4> m_oldDist{};
    std::uint32_t m_lastDist = 0;
    std::uint32_t m_lastLength = 0;
    std::uint32_t m_prevLowDist = 0;
    unsigned m_lowDistRepeat = 0;

    Filters29 m_filters;
    std::vector<std::uint8_t> m_filterData;
};

} // namespace tv::rar
