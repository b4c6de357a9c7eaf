#pragma once

// PPMd variant H, the context-modelling compressor of RAR 2.9, with its range decoder. The
// model lives in PpmAllocator's block; contexts and symbol states are addressed by offsets.

#include "rar/rar4/ppm_allocator.h"

#include <array>
#include <cstdint>

namespace tv::rar {

class BitInput;

class PpmModel
{
public:
    PpmModel();

    // Reads the header of a PPMd block (order, memory, optional escape character) and starts
    // the range decoder. False when the header is damaged or continues a model never started.
    bool init(BitInput &in, int &escape);

    // The next symbol, or -1 when the data is damaged.
    int decodeChar(BitInput &in);

private:
    struct See2
    {
        std::uint16_t summ = 0;
        std::uint8_t shift = 0;
        std::uint8_t count = 0;
        void init(unsigned value)
        {
            shift = 3;
            summ = static_cast<std::uint16_t>(value << shift);
            count = 4;
        }
        unsigned mean()
        {
            const unsigned value = summ >> shift;
            summ = static_cast<std::uint16_t>(summ - value);
            return value + (value == 0);
        }
        void update()
        {
            if (shift < 7 && --count == 0) {
                summ = static_cast<std::uint16_t>(summ + summ);
                count = static_cast<std::uint8_t>(3 << shift++);
            }
        }
    };

    // A symbol state: symbol, frequency, successor context (6 bytes).
    struct State
    {
        std::uint8_t symbol = 0;
        std::uint8_t freq = 0;
        std::uint32_t successor = 0;
    };

    // Context fields: number of states, then either the total frequency and the state array,
    // or (one state) that state itself; then the suffix context.
    std::uint16_t numStats(std::uint32_t c) const { return m_mem.get16(c); }
    void setNumStats(std::uint32_t c, unsigned n) { m_mem.set16(c, static_cast<std::uint16_t>(n)); }
    std::uint16_t summFreq(std::uint32_t c) const { return m_mem.get16(c + 2); }
    void setSummFreq(std::uint32_t c, unsigned n) { m_mem.set16(c + 2, static_cast<std::uint16_t>(n)); }
    std::uint32_t stats(std::uint32_t c) const { return m_mem.get32(c + 4); }
    void setStats(std::uint32_t c, std::uint32_t s) { m_mem.set32(c + 4, s); }
    std::uint32_t suffix(std::uint32_t c) const { return m_mem.get32(c + 8); }
    void setSuffix(std::uint32_t c, std::uint32_t s) { m_mem.set32(c + 8, s); }
    static std::uint32_t oneState(std::uint32_t c) { return c + 2; }

    std::uint8_t symbolOf(std::uint32_t s) const { return m_mem.get8(s); }
    std::uint8_t freqOf(std::uint32_t s) const { return m_mem.get8(s + 1); }
    void setFreq(std::uint32_t s, unsigned f) { m_mem.set8(s + 1, static_cast<std::uint8_t>(f)); }
    std::uint32_t successorOf(std::uint32_t s) const { return m_mem.get32(s + 2); }
    void setSuccessor(std::uint32_t s, std::uint32_t c) { m_mem.set32(s + 2, c); }
    State loadState(std::uint32_t s) const { return {symbolOf(s), freqOf(s), successorOf(s)}; }
    void storeState(std::uint32_t s, const State &v);
    void swapStates(std::uint32_t a, std::uint32_t b);

    bool validContext(std::uint32_t c) const { return c > m_mem.text() && c <= m_mem.end(); }

    void restartModel();
    void startModel(int maxOrder);
    void rescale(std::uint32_t context);
    std::uint32_t createSuccessors(bool skip, std::uint32_t p1);
    void updateModel();
    void clearMask();
    void decodeBinSymbol(std::uint32_t context);
    bool decodeSymbol1(std::uint32_t context);
    bool decodeSymbol2(std::uint32_t context);
    void update1(std::uint32_t context, std::uint32_t p);
    void update2(std::uint32_t context, std::uint32_t p);
    See2 &makeEscFreq2(std::uint32_t context, unsigned diff);

    // Range decoder.
    void decoderInit(BitInput &in);
    unsigned currentCount();
    unsigned currentShiftCount(unsigned shift);
    void decoderDecode();
    void decoderNormalize(BitInput &in);

    PpmAllocator m_mem;
    std::uint32_t m_minContext = 0;
    std::uint32_t m_maxContext = 0;
    std::uint32_t m_foundState = 0;
    unsigned m_numMasked = 0;
    unsigned m_initEsc = 0;
    int m_orderFall = 0;
    int m_maxOrder = 0;
    int m_runLength = 0;
    int m_initRL = 0;
    std::uint8_t m_escCount = 0; // wraps around, as the compressor's does
    unsigned m_prevSuccess = 0;
    unsigned m_hiBitsFlag = 0;
    std::array<std::uint8_t, 256> m_charMask{};
    std::array<std::uint8_t, 256> m_ns2Indx{};
    std::array<std::uint8_t, 256> m_ns2BsIndx{};
    std::array<std::uint8_t, 256> m_hb2Flag{};
    std::array<std::array<std::uint16_t, 64>, 128> m_binSumm{};
    std::array<std::array<See2, 16>, 25> m_see2{};
    See2 m_dummySee2;

    std::uint32_t m_low = 0;
    std::uint32_t m_code = 0;
    std::uint32_t m_range = 0;
    std::uint32_t m_lowCount = 0;
    std::uint32_t m_highCount = 0;
    std::uint32_t m_scale = 0;
};

} // namespace tv::rar
