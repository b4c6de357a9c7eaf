/*
 * Decodes one symbol per decodeChar call by pairing a range decoder with a context model kept in
 * PpmAllocator's block. decodeChar starts at m_minContext: a one-state context is coded as a
 * binary choice with a probability from m_binSumm, a larger one by its state frequencies. On an
 * escape it climbs the suffix chain, masking symbols already ruled out, and codes among the rest
 * with an escape estimate from m_see2. updateModel then adds the symbol to the contexts passed
 * over and builds longer contexts, restarting the whole model when allocation or the text area
 * fails. init reads the block header and must succeed first.
 */
#include "rar/rar4/ppm_model.h"

#include "rar/rar4/bit_input.h"

#include <algorithm>

namespace tv::rar {

namespace {

// A state takes 6 bytes (symbol, frequency, 4-byte successor), so one 12-byte unit holds two.
constexpr std::uint32_t kStateSize = 6;
// Bounds the states createSuccessors can collect; init's largest order is exactly this.
constexpr int kMaxOrder = 64;
constexpr unsigned kIntervalBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotalBits = kIntervalBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntervalBits;
// Binary probabilities are 14-bit: kBinScale is 16384 and kInterval, 128, is what a hit adds
// before the mean is taken off.
constexpr unsigned kBinScale = 1u << kTotalBits;
// A state frequency above this makes rescale halve the whole context.
constexpr unsigned kMaxFreq = 124;
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBottom = 1u << 15;

constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr std::uint16_t kInitBinEsc[8] = {0x3cdd, 0x1f3f, 0x59bf, 0x48f3,
                                          0x64a1, 0x5abc, 0x6632, 0x6051};

// Rounded summ / 128; e.g. binMean(16384) = (16384 + 32) >> 7 = 128, so a probability near the top
// stops growing.
unsigned binMean(unsigned summ)
{
    return (summ + (1u << (kPeriodBits - 2))) >> kPeriodBits;
}

} // namespace

PpmModel::PpmModel()
{
    // Indexed by a suffix's state count minus one: 1 state gives 0, 2 give 2, 3-11 give 4, more
    // give 6.
    m_ns2BsIndx[0] = 0;
    m_ns2BsIndx[1] = 2;
    std::fill(m_ns2BsIndx.begin() + 2, m_ns2BsIndx.begin() + 11, 4);
    std::fill(m_ns2BsIndx.begin() + 11, m_ns2BsIndx.end(), 6);
    unsigned i = 0;
    for (; i < 3; ++i)
        m_ns2Indx[i] = static_cast<std::uint8_t>(i);
    // After 0, 1, 2 each value m from 3 on repeats m - 2 times, so indexes 3..255 map to 3..24,
    // within the 25 rows of m_see2.
    for (unsigned m = i, k = 1, step = 1; i < 256; ++i) {
        m_ns2Indx[i] = static_cast<std::uint8_t>(m);
        if (--k == 0) {
            k = ++step;
            ++m;
        }
    }
    // Symbols from 0x40 up give 0x08, an offset into the m_binSumm and m_see2 columns.
    std::fill(m_hb2Flag.begin(), m_hb2Flag.begin() + 0x40, 0);
    std::fill(m_hb2Flag.begin() + 0x40, m_hb2Flag.end(), 0x08);
    // With shift 7, See2::update never changes this cell.
    m_dummySee2.shift = kPeriodBits;
}

void PpmModel::storeState(std::uint32_t s, const State &v)
{
    m_mem.set8(s, v.symbol);
    m_mem.set8(s + 1, v.freq);
    m_mem.set32(s + 2, v.successor);
}

void PpmModel::swapStates(std::uint32_t a, std::uint32_t b)
{
    const State t = loadState(a);
    storeState(a, loadState(b));
    storeState(b, t);
}

// Range decoder -----------------------------------------------------------------------------

void PpmModel::decoderInit(BitInput &in)
{
    m_low = 0;
    m_code = 0;
    m_range = 0xffffffff;
    // The first four bytes form the initial code, most significant first.
    for (int i = 0; i < 4; ++i)
        m_code = m_code << 8 | in.readByte();
}

unsigned PpmModel::currentCount()
{
    // A zero scale or range yields 0xffffffff, which the count checks in decodeSymbol1 and
    // decodeSymbol2 reject.
    m_range = m_scale != 0 ? m_range / m_scale : 0;
    return m_range != 0 ? (m_code - m_low) / m_range : 0xffffffff;
}

unsigned PpmModel::currentShiftCount(unsigned shift)
{
    m_range >>= shift;
    return m_range != 0 ? (m_code - m_low) / m_range : 0xffffffff;
}

void PpmModel::decoderDecode()
{
    // Narrows the interval to [m_lowCount, m_highCount) in the slices of m_range set by
    // currentCount or currentShiftCount.
    m_low += m_range * m_lowCount;
    m_range *= m_highCount - m_lowCount;
}

void PpmModel::decoderNormalize(BitInput &in)
{
    for (;;) {
        // A byte is shifted in while the top bytes of low and low + range agree; if they differ
        // but range fell below kBottom, range is cut to reach only the next multiple of kBottom
        // above low and a byte is shifted in anyway.
        if ((m_low ^ (m_low + m_range)) >= kTop) {
            if (m_range >= kBottom)
                break;
            m_range = (0u - m_low) & (kBottom - 1);
        }
        m_code = m_code << 8 | in.readByte();
        m_range <<= 8;
        m_low <<= 8;
    }
}

// Model ------------------------------------------------------------------------------------

void PpmModel::restartModel()
{
    m_charMask = {};
    m_mem.init();
    // The run length starts one below minus the order, capped at 12; e.g. order 6 gives -7.
    m_initRL = -(m_maxOrder < 12 ? m_maxOrder : 12) - 1;
    // The root context holds all 256 symbols with frequency 1 and total 257; its 256 states fill
    // 128 units.
    m_minContext = m_maxContext = m_mem.allocContext();
    setSuffix(m_minContext, 0);
    m_orderFall = m_maxOrder;
    setNumStats(m_minContext, 256);
    setSummFreq(m_minContext, 257);
    m_foundState = m_mem.allocUnits(256 / 2);
    setStats(m_minContext, m_foundState);
    m_runLength = m_initRL;
    m_prevSuccess = 0;
    for (unsigned i = 0; i < 256; ++i)
        storeState(m_foundState + i * kStateSize, {static_cast<std::uint8_t>(i), 1, 0});
    // Each of the 8 initial values repeats in 8 column groups (k + m) and shrinks by row: row i
    // gets kBinScale - value / (i + 2).
    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k)
            for (unsigned m = 0; m < 64; m += 8)
                m_binSumm[i][k + m] = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    // Row i of m_see2 starts at 5 * i + 10, stored shifted left by 3.
    for (unsigned i = 0; i < 25; ++i)
        for (See2 &see : m_see2[i])
            see.init(5 * i + 10);
}

void PpmModel::startModel(int maxOrder)
{
    m_escCount = 1;
    m_maxOrder = maxOrder;
    restartModel();
}

void PpmModel::clearMask()
{
    // Marks hold the m_escCount current when set, so a zero mask with the count at 1 leaves every
    // symbol unmasked, and each later increment unmasks all without clearing.
    m_escCount = 1;
    m_charMask = {};
}

void PpmModel::rescale(std::uint32_t context)
{
    // Halves every frequency of context, keeps the states sorted by falling frequency, drops those
    // reaching 0 and adds half the escape share back into the total.
    const unsigned oldNs = numStats(context);
    unsigned i = oldNs - 1;
    const std::uint32_t first = stats(context);
    // Move the found state to the front.
    std::uint32_t p = m_foundState;
    for (; p != first; p -= kStateSize)
        swapStates(p, p - kStateSize);
    setFreq(first, freqOf(first) + 4);
    setSummFreq(context, summFreq(context) + 4);
    // escFreq starts as the total less the first frequency and loses each later one, leaving the
    // part of the total no state accounts for.
    int escFreq = summFreq(context) - freqOf(p);
    // With m_orderFall 0 halving rounds down, so frequency-1 states become 0 and are dropped
    // below; otherwise it rounds up.
    const unsigned adder = m_orderFall != 0;
    setFreq(p, (freqOf(p) + adder) >> 1);
    unsigned summ = freqOf(p);
    do {
        p += kStateSize;
        escFreq -= freqOf(p);
        setFreq(p, (freqOf(p) + adder) >> 1);
        summ += freqOf(p);
        // Insertion step: a state that outgrew its predecessor slides up past every smaller one.
        if (freqOf(p) > freqOf(p - kStateSize)) {
            const State moving = loadState(p);
            std::uint32_t p1 = p;
            do {
                storeState(p1, loadState(p1 - kStateSize));
                p1 -= kStateSize;
            } while (p1 != first && moving.freq > freqOf(p1 - kStateSize));
            storeState(p1, moving);
        }
    } while (--i);
    setSummFreq(context, summ);
    // Zero-frequency states sit at the end because of the sort; each removed one adds 1 to
    // escFreq.
    if (freqOf(p) == 0) {
        do {
            ++i;
            p -= kStateSize;
        } while (freqOf(p) == 0);
        escFreq += static_cast<int>(i);
        setNumStats(context, numStats(context) - i);
        // A single survivor goes back inline in the context: its frequency is halved, rounding up,
        // once per halving of escFreq down to 1, and the array is freed. E.g. frequency 40 with
        // escFreq 6 ends at 10.
        if (numStats(context) == 1) {
            State only = loadState(first);
            do {
                only.freq = static_cast<std::uint8_t>(only.freq - (only.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            m_mem.freeUnits(first, (oldNs + 1) >> 1);
            m_foundState = oneState(context);
            storeState(m_foundState, only);
            return;
        }
    }
    escFreq -= escFreq >> 1;
    setSummFreq(context, summFreq(context) + static_cast<unsigned>(escFreq));
    // Two states per unit: 7 states need 4 units, so the array shrinks only when that count falls.
    const unsigned n0 = (oldNs + 1) >> 1;
    const unsigned n1 = (numStats(context) + 1u) >> 1;
    if (n0 != n1)
        setStats(context, m_mem.shrinkUnits(first, n0, n1));
    m_foundState = stats(context);
}

std::uint32_t PpmModel::createSuccessors(bool skip, std::uint32_t p1)
{
    // Climbs the suffix chain from m_minContext, collecting in ps the states for the found symbol
    // whose successor still equals upBranch, until a state with another successor names the
    // context pc to build from. Then one-state contexts are chained from pc, deepest last, each
    // predicting the text byte at upBranch with successor upBranch + 1, and each collected state
    // is pointed at its new context. skip leaves m_foundState out of ps; a nonzero p1 is the state
    // already found in the first suffix. 0 means exhausted memory or inconsistent data.
    std::uint32_t pc = m_minContext;
    const std::uint32_t upBranch = successorOf(m_foundState);
    std::array<std::uint32_t, kMaxOrder> ps{};
    std::size_t count = 0;
    const std::uint8_t foundSymbol = symbolOf(m_foundState);
    bool loop = true;
    std::uint32_t p = 0;
    if (!skip) {
        ps[count++] = m_foundState;
        if (suffix(pc) == 0)
            loop = false;
    }
    bool entry = false;
    if (loop && p1 != 0) {
        p = p1;
        pc = suffix(pc);
        entry = true;
    }
    while (loop) {
        if (!entry) {
            pc = suffix(pc);
            if (pc == 0)
                return 0;
            if (numStats(pc) != 1) {
                p = stats(pc);
                while (symbolOf(p) != foundSymbol)
                    p += kStateSize;
            } else {
                p = oneState(pc);
            }
        }
        entry = false;
        if (successorOf(p) != upBranch) {
            pc = successorOf(p);
            break;
        }
        if (count >= ps.size())
            return 0;
        ps[count++] = p;
        if (suffix(pc) == 0)
            break;
    }
    if (count == 0)
        return pc;
    // upBranch is a text offset whose byte is the symbol that followed, so it must lie inside the
    // block.
    if (upBranch == 0 || upBranch >= m_mem.end())
        return 0;
    State up;
    up.symbol = m_mem.get8(upBranch);
    up.successor = upBranch + 1;
    if (numStats(pc) != 1) {
        if (pc <= m_mem.text())
            return 0;
        p = stats(pc);
        if (symbolOf(p) != up.symbol) {
            unsigned guard = numStats(pc);
            do {
                p += kStateSize;
                if (--guard == 0)
                    return 0;
            } while (symbolOf(p) != up.symbol);
        }
        // cf is this state's excess over 1 and s0 the rest of the total above one per state. E.g.
        // cf 10, s0 4 gives 1 + 31 / 8 = 4; cf 2, s0 8 gives 1 + (10 > 8) = 2.
        const unsigned cf = freqOf(p) - 1u;
        const unsigned s0 = summFreq(pc) - numStats(pc) - cf;
        if (s0 == 0)
            return 0;
        up.freq = static_cast<std::uint8_t>(
            1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
    } else {
        up.freq = freqOf(oneState(pc));
    }
    do {
        const std::uint32_t child = m_mem.allocContext();
        if (child == 0)
            return 0;
        setNumStats(child, 1);
        storeState(oneState(child), up);
        setSuffix(child, pc);
        setSuccessor(ps[--count], child);
        pc = child;
    } while (count != 0);
    return pc;
}

void PpmModel::updateModel()
{
    const State fs = loadState(m_foundState);
    State found = fs;
    std::uint32_t p = 0;
    std::uint32_t pc = suffix(m_minContext);
    // While the found state is below 31, the same symbol in the suffix context gains 2 while under
    // 115, or 1 while under 32 in a one-state suffix; p keeps that state for createSuccessors.
    if (fs.freq < kMaxFreq / 4 && pc != 0) {
        if (numStats(pc) != 1) {
            p = stats(pc);
            if (symbolOf(p) != fs.symbol) {
                do {
                    p += kStateSize;
                } while (symbolOf(p) != fs.symbol);
                // A state that catches up with its predecessor swaps ahead of it.
                if (freqOf(p) >= freqOf(p - kStateSize)) {
                    swapStates(p, p - kStateSize);
                    p -= kStateSize;
                }
            }
            if (freqOf(p) < kMaxFreq - 9) {
                setFreq(p, freqOf(p) + 2);
                setSummFreq(pc, summFreq(pc) + 2);
            }
        } else {
            p = oneState(pc);
            setFreq(p, freqOf(p) + (freqOf(p) < 32));
        }
    }
    const auto restart = [this]() {
        restartModel();
        m_escCount = 0;
    };
    // decodeChar comes here with m_orderFall 0 only when the found successor is not a real
    // context, so real contexts are built and become the current ones.
    if (m_orderFall == 0) {
        m_minContext = m_maxContext = createSuccessors(true, p);
        setSuccessor(m_foundState, m_minContext);
        if (m_minContext == 0)
            restart();
        return;
    }
    // The text offset after the pushed symbol becomes the raw successor of the new states added
    // below.
    if (!m_mem.pushText(fs.symbol))
        return restart();
    std::uint32_t successor = m_mem.text();
    if (fs.successor != 0) {
        // A successor at or below the text is still raw and is turned into real contexts first.
        if (fs.successor <= m_mem.text()) {
            found.successor = createSuccessors(false, p);
            if (found.successor == 0)
                return restart();
        }
        // Once the order fall is back to 0, new states link straight to the real successor context
        // instead of the text.
        if (--m_orderFall == 0) {
            successor = found.successor;
            if (m_maxContext != m_minContext)
                m_mem.popText();
        }
    } else {
        // A state without successor gets the raw text offset, and the model stays in the current
        // context.
        setSuccessor(m_foundState, successor);
        found.successor = m_minContext;
    }
    const unsigned ns = numStats(m_minContext);
    // s0 is the current total less one per state and less the found state's excess; it scales the
    // new states' frequencies.
    const unsigned s0 = summFreq(m_minContext) - ns - (fs.freq - 1u);
    // Each context from m_maxContext up to, not including, m_minContext gets the symbol as a new
    // state.
    for (pc = m_maxContext; pc != m_minContext; pc = suffix(pc)) {
        unsigned ns1 = numStats(pc);
        if (ns1 != 1) {
            // An even count fills its units exactly: 4 states fill 2 units and the fifth needs a
            // third, which may move the array.
            if ((ns1 & 1) == 0) {
                const std::uint32_t grown = m_mem.expandUnits(stats(pc), ns1 >> 1);
                if (grown == 0)
                    return restart();
                setStats(pc, grown);
            }
            const unsigned summ = summFreq(pc);
            // The total gains 1 when this context has under half the states of m_minContext, and 2
            // more when it has at most a quarter and a total of at most 8 per state.
            setSummFreq(pc, summ + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (summ <= 8 * ns1)));
        } else {
            // A one-state context becomes an array: its state moves to a fresh unit with frequency
            // doubled if below 30, else 120, and the total takes m_initEsc as its escape share.
            const std::uint32_t array = m_mem.allocUnits(1);
            if (array == 0)
                return restart();
            State only = loadState(oneState(pc));
            storeState(array, only);
            setStats(pc, array);
            if (only.freq < kMaxFreq / 4 - 1)
                setFreq(array, only.freq * 2u);
            else
                setFreq(array, kMaxFreq - 4);
            setSummFreq(pc, freqOf(array) + m_initEsc + (ns > 3));
        }
        // The new state's frequency, 1 to 7, weighs the found state against sf. E.g. frequency 2,
        // total 10, s0 20: cf = 64 < 6 * 30, so cf = 1 + (64 > 30) = 2 and the total gains 3.
        unsigned cf = 2u * fs.freq * (summFreq(pc) + 6u);
        const unsigned sf = s0 + summFreq(pc);
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            setSummFreq(pc, summFreq(pc) + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            setSummFreq(pc, summFreq(pc) + cf);
        }
        storeState(stats(pc) + ns1 * kStateSize,
                   {fs.symbol, static_cast<std::uint8_t>(cf), successor});
        setNumStats(pc, ++ns1);
    }
    m_maxContext = m_minContext = found.successor;
}

void PpmModel::decodeBinSymbol(std::uint32_t context)
{
    // A one-state context is coded as its symbol against an escape, with probability bs out of
    // kBinScale.
    const std::uint32_t rs = oneState(context);
    m_hiBitsFlag = m_hb2Flag[symbolOf(m_foundState)];
    const unsigned freq = std::min<unsigned>(freqOf(rs), 128);
    // Row is the frequency minus one, capped at 128 with 0 kept in row 0; the column adds the
    // previous success (0-1), the suffix's count class (0-6), the previous symbol's high-bit flag
    // (8), this symbol's (16) and 0x20 when m_runLength is negative, staying below 64.
    std::uint16_t &bs = m_binSumm[freq - 1 + (freq == 0)]
                                 [m_prevSuccess + m_ns2BsIndx[(numStats(suffix(context)) - 1) & 0xff]
                                  + m_hiBitsFlag + 2 * m_hb2Flag[symbolOf(rs)]
                                  + ((static_cast<unsigned>(m_runLength) >> 26) & 0x20)];
    // A hit takes [0, bs) and raises bs by 128 less its mean; an escape takes [bs, kBinScale),
    // lowers bs, masks the symbol and clears m_foundState.
    if (currentShiftCount(kTotalBits) < bs) {
        m_foundState = rs;
        setFreq(rs, freqOf(rs) + (freqOf(rs) < 128));
        m_lowCount = 0;
        m_highCount = bs;
        bs = static_cast<std::uint16_t>(bs + kInterval - binMean(bs));
        m_prevSuccess = 1;
        ++m_runLength;
    } else {
        m_lowCount = bs;
        bs = static_cast<std::uint16_t>(bs - binMean(bs));
        m_highCount = kBinScale;
        m_initEsc = kExpEscape[bs >> 10];
        m_numMasked = 1;
        m_charMask[symbolOf(rs)] = static_cast<std::uint8_t>(m_escCount);
        m_prevSuccess = 0;
        m_foundState = 0;
    }
}

// A state past the first gains 4 and swaps ahead once it outgrows its predecessor; rescale is
// checked only after such a swap.
void PpmModel::update1(std::uint32_t context, std::uint32_t p)
{
    m_foundState = p;
    setFreq(p, freqOf(p) + 4);
    setSummFreq(context, summFreq(context) + 4);
    if (freqOf(p) > freqOf(p - kStateSize)) {
        swapStates(p, p - kStateSize);
        m_foundState = p - kStateSize;
        if (freqOf(m_foundState) > kMaxFreq)
            rescale(context);
    }
}

bool PpmModel::decodeSymbol1(std::uint32_t context)
{
    m_scale = summFreq(context);
    std::uint32_t p = stats(context);
    const unsigned count = currentCount();
    // A count beyond the total means damaged data.
    if (count >= m_scale)
        return false;
    unsigned hiCnt = freqOf(p);
    if (count < hiCnt) {
        m_highCount = hiCnt;
        // A first-state hit counts as success when it holds more than half the total, e.g. 60 of
        // 100.
        m_prevSuccess = 2 * hiCnt > m_scale;
        m_runLength += static_cast<int>(m_prevSuccess);
        m_foundState = p;
        hiCnt += 4;
        setFreq(p, hiCnt);
        setSummFreq(context, summFreq(context) + 4);
        if (hiCnt > kMaxFreq)
            rescale(context);
        m_lowCount = 0;
        return true;
    }
    if (m_foundState == 0)
        return false;
    m_prevSuccess = 0;
    unsigned i = numStats(context) - 1u;
    for (;;) {
        p += kStateSize;
        hiCnt += freqOf(p);
        if (hiCnt > count)
            break;
        // Every state passed without reaching count: an escape from the states' sum up to m_scale,
        // with all symbols here masked so shorter contexts skip them.
        if (--i == 0) {
            m_hiBitsFlag = m_hb2Flag[symbolOf(m_foundState)];
            m_lowCount = hiCnt;
            m_charMask[symbolOf(p)] = static_cast<std::uint8_t>(m_escCount);
            m_numMasked = numStats(context);
            i = m_numMasked - 1;
            m_foundState = 0;
            do {
                p -= kStateSize;
                m_charMask[symbolOf(p)] = static_cast<std::uint8_t>(m_escCount);
            } while (--i);
            m_highCount = m_scale;
            return true;
        }
    }
    m_highCount = hiCnt;
    // The found state's interval is [hiCnt - freq, hiCnt).
    m_lowCount = hiCnt - freqOf(p);
    update1(context, p);
    return true;
}

void PpmModel::update2(std::uint32_t context, std::uint32_t p)
{
    m_foundState = p;
    setFreq(p, freqOf(p) + 4);
    setSummFreq(context, summFreq(context) + 4);
    if (freqOf(p) > kMaxFreq)
        rescale(context);
    // The new m_escCount unmasks every symbol for the next character, and the run length restarts.
    ++m_escCount;
    m_runLength = m_initRL;
}

PpmModel::See2 &PpmModel::makeEscFreq2(std::uint32_t context, unsigned diff)
{
    // Row is chosen by the number of unmasked states; the column adds whether diff is below the
    // suffix's extra states, a total under 11 per state, more masked than unmasked states, and the
    // high-bit flag, so it stays below 16. mean() also decays the cell; a 256-state context uses a
    // fixed 1.
    const unsigned ns = numStats(context);
    if (ns != 256) {
        See2 &see = m_see2[m_ns2Indx[(diff - 1) & 0xff]]
                          [(static_cast<int>(diff) < static_cast<int>(numStats(suffix(context))) - static_cast<int>(ns)) + 2 * (summFreq(context) < 11 * ns)
                           + 4 * (m_numMasked > diff) + m_hiBitsFlag];
        m_scale = see.mean();
        return see;
    }
    m_scale = 1;
    return m_dummySee2;
}

bool PpmModel::decodeSymbol2(std::uint32_t context)
{
    const unsigned ns = numStats(context);
    // With every state masked there is nothing to decode in this context.
    if (ns <= m_numMasked)
        return false;
    unsigned i = ns - m_numMasked;
    See2 &see = makeEscFreq2(context, i);
    std::array<std::uint32_t, 256> ps{};
    std::size_t n = 0;
    std::uint32_t p = stats(context) - kStateSize;
    const std::uint32_t last = stats(context) + (ns - 1) * kStateSize;
    unsigned hiCnt = 0;
    // Gathers the i unmasked states in order and sums their frequencies; running past the array
    // rejects the data.
    do {
        do {
            p += kStateSize;
            if (p > last)
                return false;
        } while (m_charMask[symbolOf(p)] == m_escCount);
        hiCnt += freqOf(p);
        if (n >= ps.size())
            return false;
        ps[n++] = p;
    } while (--i);
    // The scale is the escape estimate plus the unmasked frequencies: counts below hiCnt pick a
    // state, the rest is an escape.
    m_scale += hiCnt;
    const unsigned count = currentCount();
    if (count >= m_scale)
        return false;
    std::size_t k = 0;
    p = ps[0];
    if (count < hiCnt) {
        hiCnt = 0;
        while ((hiCnt += freqOf(p)) <= count) {
            if (++k >= n)
                return false;
            p = ps[k];
        }
        m_highCount = hiCnt;
        m_lowCount = hiCnt - freqOf(p);
        see.update();
        update2(context, p);
    } else {
        m_lowCount = hiCnt;
        m_highCount = m_scale;
        for (std::size_t j = 0; j < n; ++j)
            m_charMask[symbolOf(ps[j])] = static_cast<std::uint8_t>(m_escCount);
        // An escape feeds the whole scale back into the cell, and every state of this context is
        // now masked.
        see.summ = static_cast<std::uint16_t>(see.summ + m_scale);
        m_numMasked = ns;
    }
    return true;
}

bool PpmModel::init(BitInput &in, int &escape)
{
    // Bit 0x20 starts a new model and is followed by a memory byte, bit 0x40 by an escape byte;
    // the low 5 bits give the order minus one.
    const unsigned flags = in.readByte();
    const bool reset = flags & 0x20;
    unsigned memory = 0;
    if (reset)
        memory = in.readByte();
    else if (!m_mem.started())
        return false;
    if (flags & 0x40)
        escape = in.readByte();
    decoderInit(in);
    if (reset) {
        int order = static_cast<int>(flags & 0x1f) + 1;
        // Orders above 16 step by 3: the largest, 32, becomes 16 + 16 * 3 = 64.
        if (order > 16)
            order = 16 + (order - 16) * 3;
        if (order == 1)
            return false;
        // Memory is (byte + 1) MiB, e.g. 24 gives 25 MiB.
        m_mem.start((memory + 1) << 20);
        startModel(order);
    }
    return m_minContext != 0 && !in.overrun();
}

int PpmModel::decodeChar(BitInput &in)
{
    // Context offsets come from the block's contents, so each is checked to lie above the text and
    // within end() before use.
    if (!validContext(m_minContext))
        return -1;
    if (numStats(m_minContext) != 1) {
        const std::uint32_t s = stats(m_minContext);
        if (!validContext(s) || !decodeSymbol1(m_minContext))
            return -1;
    } else {
        decodeBinSymbol(m_minContext);
    }
    decoderDecode();
    // Each escape moves to a shorter suffix, counted in m_orderFall; contexts with no unmasked
    // state are passed over.
    while (m_foundState == 0) {
        decoderNormalize(in);
        do {
            ++m_orderFall;
            m_minContext = suffix(m_minContext);
            if (!validContext(m_minContext))
                return -1;
        } while (numStats(m_minContext) == m_numMasked);
        if (!decodeSymbol2(m_minContext))
            return -1;
        decoderDecode();
    }
    const int symbol = symbolOf(m_foundState);
    // With no order fall and a real successor context, the model moves into it without an update.
    if (m_orderFall == 0 && successorOf(m_foundState) > m_mem.text()) {
        m_minContext = m_maxContext = successorOf(m_foundState);
    } else {
        updateModel();
        // A restart, or m_escCount wrapping past 255, leaves it 0; the mask is then cleared and
        // the count set back to 1.
        if (m_escCount == 0)
            clearMask();
    }
    decoderNormalize(in);
    if (in.overrun())
        return -1;
    return symbol;
}

} // namespace tv::rar
