#pragma once

// The decoder of RAR 2.0 data (unpack version 20): LZ blocks with Huffman tables, and the
// multimedia blocks that predict each byte of up to four interleaved audio channels.

#include "rar/rar4/decoder.h"
#include "rar/rar4/huffman.h"
#include "rar/rar4/window.h"

#include <array>
#include <cstdint>

namespace tv::rar {

class Unpack20 final : public Decoder
{
public:
    Unpack20();
    Error decode(BitInput &in, EntryOutput &out, bool solid, std::string &why) override;

private:
    static constexpr std::size_t kMainSymbols = 298;
    static constexpr std::size_t kDistSymbols = 48;
    static constexpr std::size_t kRepSymbols = 28;
    static constexpr std::size_t kAudioSymbols = 257;
    static constexpr std::size_t kMaxChannels = 4;

    // The predictor state of one audio channel.
    struct Audio
    {
        std::array<int, 5> k{};
        int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
        int lastDelta = 0;
        std::array<unsigned, 11> dif{};
        unsigned byteCount = 0;
        int lastChar = 0;
    };

    void resetState();
    bool readTables(BitInput &in);
    void readLastTables(BitInput &in);
    std::uint8_t decodeAudio(int delta);
    void match(std::uint32_t length, std::uint32_t distance);
    bool flush(EntryOutput &out);

    Window m_window;
    std::uint64_t m_written = 0;

    HuffmanDecoder m_main, m_dist, m_rep;
    std::array<HuffmanDecoder, kMaxChannels> m_audioCodes;
    std::array<std::uint8_t, kAudioSymbols * kMaxChannels> m_lengths{};
    bool m_audioBlock = false;
    unsigned m_channels = 1;
    unsigned m_channel = 0;
    int m_channelDelta = 0;
    std::array<Audio, kMaxChannels> m_audio{};

    std::array<std::uint32_t, 4> m_oldDist{};
    unsigned m_oldDistPos = 0;
    std::uint32_t m_lastDist = 0;
    std::uint32_t m_lastLength = 0;
};

} // namespace tv::rar
