/*
 * Turns RAR 2.9 filter records into queued Pending blocks and runs the recognised filters
 * natively. add reads a record in stream order: selectProgram picks or creates a program slot,
 * readBlock fills the block's start, length and initial registers, and readProgram identifies a
 * new slot's code by size and CRC; the checked filter then joins the queue. Slots keep their kind,
 * last length and run count across records until reset. run maps a Pending's kind to a native
 * transform that rewrites the block in place.
 */
#include "rar/rar4/filters29.h"

#include "rar/crc32.h"
#include "rar/rar4/bit_input.h"

#include <cstdlib>
#include <optional>

namespace tv::rar {

namespace {

constexpr std::size_t kMaxFilters = 8192;
constexpr std::size_t kMaxProgramSize = 0x10000;
constexpr std::uint32_t kMaxGlobalData = 0x2000 - 0x40;
constexpr std::uint32_t kMemorySize = 0x40000; // the virtual machine's memory

struct Signature
{
    std::size_t size;
    std::uint32_t crc;
    Filters29::Kind kind;
};
// A program is standard only when both its byte count and its CRC-32 match one row.
constexpr Signature kStandardPrograms[] = {
    {53, 0xad576887, Filters29::Kind::E8},   {57, 0x3cd7e57e, Filters29::Kind::E8E9},
    {120, 0x3769893f, Filters29::Kind::Itanium}, {29, 0x0e06077d, Filters29::Kind::Delta},
    {149, 0x1c2c5dc8, Filters29::Kind::Rgb},  {216, 0xbc85e701, Filters29::Kind::Audio},
};

// A number in the filter records' variable-length form.
std::uint32_t readNumber(BitInput &in)
{
    // The top two bits of the peeked 16 choose the form: 00 gives 4 bits, 01 gives 8 bits (or,
    // when its next four bits are zero, 8 bits under 0xffffff00), 10 gives 16 and 11 gives 32.
    // Example: 0x4840 has tag 01 and nonzero 0x3c00 bits, so 10 bits are consumed and the value is
    // 0x21.
    const std::uint32_t bits = in.peek16();
    switch (bits & 0xc000) {
    case 0:
        in.skip(6);
        return bits >> 10 & 0xf;
    case 0x4000:
        if ((bits & 0x3c00) == 0) {
            in.skip(14);
            return 0xffffff00 | (bits >> 2 & 0xff);
        }
        in.skip(10);
        return bits >> 6 & 0xff;
    case 0x8000:
        in.skip(2);
        return in.readBits(16);
    default:
        in.skip(2);
        const std::uint32_t high = in.readBits(16);
        return high << 16 | in.readBits(16);
    }
}

// A program's first byte is the XOR of all its other bytes.
bool intact(std::span<const std::uint8_t> program)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < program.size(); ++i)
        sum ^= program[i];
    // The empty test comes first so program[0] is never read from an empty span.
    return !program.empty() && sum == program[0];
}

std::optional<Filters29::Kind> identify(std::span<const std::uint8_t> program)
{
    const std::uint32_t crc = crc32(0, program.data(), program.size());
    for (const Signature &s : kStandardPrograms)
        if (s.size == program.size() && s.crc == crc)
            return s.kind;
    return std::nullopt;
}

std::uint32_t get32(const std::uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// x86 CALL (and JMP) targets were made absolute; make them relative again.
void runE8(std::vector<std::uint8_t> &data, std::uint32_t fileOffset, bool withE9)
{
    constexpr std::uint32_t kFileSize = 0x1000000;
    const std::size_t size = data.size();
    if (size < 5)
        return;
    // After each marker byte its four address bytes are skipped, so a marker inside them is never
    // taken.
    for (std::size_t pos = 0; pos < size - 4;) {
        const std::uint8_t byte = data[pos++];
        if (byte != 0xe8 && !(withE9 && byte == 0xe9))
            continue;
        const std::uint32_t offset = static_cast<std::uint32_t>(pos) + fileOffset;
        const std::uint32_t address = get32(&data[pos]);
        // offset is the address bytes' position in the entry. A negative address that offset makes
        // non-negative gets kFileSize added; a non-negative one below kFileSize loses offset;
        // others stay. Example: marker at 10, fileOffset 0, address 0x30 becomes 0x30 - 11 = 0x25.
        if (address & 0x80000000) {
            if (((address + offset) & 0x80000000) == 0)
                put32(&data[pos], address + kFileSize);
        } else if ((address - kFileSize) & 0x80000000) {
            put32(&data[pos], address - offset);
        }
        pos += 4;
    }
}

std::uint32_t itaniumBits(const std::uint8_t *data, unsigned bitPos, unsigned count)
{
    // Bits count from the least significant bit of the first byte; shift plus count must fit the
    // one 32-bit load, and the callers use 4 and 20.
    const std::uint32_t field = get32(data + bitPos / 8) >> (bitPos & 7);
    return field & (0xffffffffu >> (32 - count));
}

void setItaniumBits(std::uint8_t *data, std::uint32_t value, unsigned bitPos, unsigned count)
{
    std::uint8_t *p = data + bitPos / 8;
    const unsigned shift = bitPos & 7;
    // keep is zero exactly over the field; shifting it right a byte per step, with ones filling
    // the top, carries that hole across the four bytes.
    std::uint32_t keep = ~((0xffffffffu >> (32 - count)) << shift);
    value <<= shift;
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>((p[i] & keep) | value);
        keep = keep >> 8 | 0xff000000;
        value >>= 8;
    }
}

// IA-64 branch targets in instruction bundles were made absolute; make them relative again.
void runItanium(std::vector<std::uint8_t> &data, std::uint32_t fileOffset)
{
    static constexpr std::uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    if (data.size() < 21)
        return;
    fileOffset >>= 4;
    for (std::size_t pos = 0; pos < data.size() - 21; pos += 16, ++fileOffset) {
        std::uint8_t *bundle = &data[pos];
        // Only bundles whose low five template bits are 0x10 or more are touched; the remainder
        // indexes kMasks, whose low three bits pick the 41-bit slots to inspect.
        const int kind = (bundle[0] & 0x1f) - 0x10;
        if (kind < 0)
            continue;
        const std::uint8_t mask = kMasks[kind];
        for (unsigned slot = 0; slot <= 2; ++slot) {
            if (!(mask & (1u << slot)))
                continue;
            const unsigned start = slot * 41 + 5;
            // When the 4 bits at offset 37 of the slot equal 5, its 20 bits at offset 13 lose the
            // bundle number modulo 2^20; fileOffset was turned into a bundle number above and
            // steps along with pos.
            if (itaniumBits(bundle, start + 37, 4) == 5) {
                const std::uint32_t offset = itaniumBits(bundle, start + 13, 20);
                setItaniumBits(bundle, (offset - fileOffset) & 0xfffff, start + 13, 20);
            }
        }
    }
}

// Bytes were stored as differences within each of channels interleaved streams.
void runDelta(std::vector<std::uint8_t> &data, std::uint32_t channels)
{
    const std::size_t size = data.size();
    if (channels == 0 || channels > 1024 || size > kMemorySize / 2)
        return;
    std::vector<std::uint8_t> out(size);
    std::size_t src = 0;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint8_t prev = 0;
        // Inputs are read in order, channel after channel, while outputs interleave: with 2
        // channels and 4 bytes, inputs 0 and 1 fill outputs 0 and 2, inputs 2 and 3 fill 1 and 3.
        // Each output is its channel's previous output minus the input.
        for (std::size_t dest = channel; dest < size; dest += channels)
            out[dest] = prev = static_cast<std::uint8_t>(prev - data[src++]);
    }
    data = std::move(out);
}

// 24-bit pictures: each byte predicted from its left, upper and upper-left neighbours.
void runRgb(std::vector<std::uint8_t> &data, std::uint32_t width, std::uint32_t posR)
{
    const std::size_t size = data.size();
    if (width < 3 || size > kMemorySize / 2 || size < 3 || width - 3 > size || posR > 2)
        return;
    // With W the given width, upper is read W - 3 bytes back and upperLeft W bytes back; both
    // exist from i = W on, and earlier bytes use prev alone.
    width -= 3;
    std::vector<std::uint8_t> out(size);
    const std::uint8_t *src = data.data();
    for (std::size_t channel = 0; channel < 3; ++channel) {
        std::uint32_t prev = 0;
        for (std::size_t i = channel; i < size; i += 3) {
            std::uint32_t predicted = prev;
            if (i >= width + 3) {
                const std::uint32_t upper = out[i - width];
                const std::uint32_t upperLeft = out[i - width - 3];
                predicted = prev + upper - upperLeft;
                const int pa = std::abs(static_cast<int>(predicted - prev));
                const int pb = std::abs(static_cast<int>(predicted - upper));
                const int pc = std::abs(static_cast<int>(predicted - upperLeft));
                // The neighbour nearest prev + upper - upperLeft wins, ties going to prev, then
                // upper. Example: prev 10, upper 20, upperLeft 15 give 15 and distances 5, 5, 0,
                // so upperLeft.
                if (pa <= pb && pa <= pc)
                    predicted = prev;
                else if (pb <= pc)
                    predicted = upper;
                else
                    predicted = upperLeft;
            }
            prev = static_cast<std::uint8_t>(predicted - *src++);
            out[i] = static_cast<std::uint8_t>(prev);
        }
    }
    // From posR, the middle byte of each three is added back into both its neighbours modulo 256.
    for (std::size_t i = posR; i + 2 < size; i += 3) {
        const std::uint8_t green = out[i + 1];
        out[i] = static_cast<std::uint8_t>(out[i] + green);
        out[i + 2] = static_cast<std::uint8_t>(out[i + 2] + green);
    }
    data = std::move(out);
}

// Sampled sound: an adaptive linear predictor per channel.
void runAudio(std::vector<std::uint8_t> &data, std::uint32_t channels)
{
    const std::size_t size = data.size();
    if (channels == 0 || channels > 128 || size > kMemorySize / 2)
        return;
    std::vector<std::uint8_t> out(size);
    const std::uint8_t *src = data.data();
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint32_t prevByte = 0;
        std::uint32_t prevDelta = 0;
        std::uint32_t dif[7] = {};
        int d1 = 0, d2 = 0, d3 = 0;
        int k1 = 0, k2 = 0, k3 = 0;
        std::uint32_t count = 0;
        for (std::size_t i = channel; i < size; i += channels, ++count) {
            d3 = d2;
            d2 = static_cast<int>(prevDelta) - d1;
            d1 = static_cast<int>(prevDelta);
            // The prediction is prevByte plus the weighted past deltas over 8, cut to a byte; the
            // input subtracted from it is the output.
            std::uint32_t predicted = 8 * prevByte + k1 * d1 + k2 * d2 + k3 * d3;
            predicted = predicted >> 3 & 0xff;
            const std::uint32_t cur = *src++;
            predicted -= cur;
            out[i] = static_cast<std::uint8_t>(predicted);
            prevDelta = static_cast<std::uint32_t>(static_cast<signed char>(predicted - prevByte));
            prevByte = predicted & 0xff;
            const int d = static_cast<signed char>(cur) * 8;
            dif[0] += std::abs(d);
            dif[1] += std::abs(d - d1);
            dif[2] += std::abs(d + d1);
            dif[3] += std::abs(d - d2);
            dif[4] += std::abs(d + d2);
            dif[5] += std::abs(d - d3);
            dif[6] += std::abs(d + d3);
            // Every 32 samples from the first, the smallest of the seven sums moves one
            // coefficient by one within -17 to 16 and all sums restart; ties keep the lower index,
            // and index 0 changes nothing.
            if ((count & 0x1f) == 0) {
                std::uint32_t minDif = dif[0];
                unsigned best = 0;
                dif[0] = 0;
                for (unsigned j = 1; j < 7; ++j) {
                    if (dif[j] < minDif) {
                        minDif = dif[j];
                        best = j;
                    }
                    dif[j] = 0;
                }
                switch (best) {
                case 1: if (k1 >= -16) --k1; break;
                case 2: if (k1 < 16) ++k1; break;
                case 3: if (k2 >= -16) --k2; break;
                case 4: if (k2 < 16) ++k2; break;
                case 5: if (k3 >= -16) --k3; break;
                case 6: if (k3 < 16) ++k3; break;
                }
            }
        }
    }
    data = std::move(out);
}

} // namespace

// After this, a record without an explicit slot creates slot 0 again.
void Filters29::reset()
{
    m_programs.clear();
    m_pending.clear();
    m_last = 0;
}

Error Filters29::add(std::uint8_t first, std::span<const std::uint8_t> record,
                     std::uint64_t position, std::string &why)
{
    BitInput in(record);
    std::size_t index = 0;
    bool isNew = false;
    if (const Error error = selectProgram(first, in, index, isNew, why); error != Error::None)
        return error;
    Program &program = m_programs[index];
    Pending filter;
    readBlock(first, in, position, program, filter);
    if (isNew) {
        if (const Error error = readProgram(in, program, why); error != Error::None)
            return error;
    }
    filter.kind = program.kind;
    // Bit 0x08 adds data for the program; its size is bounded and the bytes are only skipped.
    if (first & 0x08) {
        const std::uint32_t size = readNumber(in);
        if (size > kMaxGlobalData) {
            why = "damaged filter data";
            return Error::Format;
        }
        for (std::uint32_t i = 0; i < size; ++i)
            in.readBits(8); // data for the program itself; the standard ones use none
    }
    // Truncation is checked only here, after all fields, so values read past the record's end are
    // refused at this point.
    if (in.overrun()) {
        why = "filter record cut short";
        return Error::Format;
    }
    if (filter.length > kMemorySize) {
        why = "filter block too large";
        return Error::Format;
    }
    m_pending.push_back(filter);
    return Error::None;
}

Error Filters29::selectProgram(std::uint8_t first, BitInput &in, std::size_t &index,
                               bool &isNew, std::string &why)
{
    // Without bit 0x80 the last slot is reused. An explicit number counts from 1; 0 resets
    // everything and names slot 0. One past the last slot creates a slot; anything higher fails.
    index = m_last;
    if (first & 0x80) {
        index = readNumber(in);
        if (index == 0)
            reset();
        else
            --index;
    }
    if (index > m_programs.size() || m_pending.size() >= kMaxFilters) {
        why = "damaged filter record";
        return Error::Format;
    }
    m_last = index;
    isNew = index == m_programs.size();
    if (isNew) {
        if (m_programs.size() >= kMaxFilters) {
            why = "too many filters";
            return Error::Format;
        }
        m_programs.push_back({});
    } else {
        // The run count reaches the filter as register 5.
        ++m_programs[index].execCount;
    }
    return Error::None;
}

void Filters29::readBlock(std::uint8_t first, BitInput &in, std::uint64_t position,
                          Program &program, Pending &filter)
{
    // Bit 0x40 adds 258 to the start; bit 0x20 brings a length the slot remembers, else its last
    // one is reused. Example: start 10 with 0x40 at position 1000 gives 1268.
    std::uint32_t start = readNumber(in);
    if (first & 0x40)
        start += 258;
    filter.start = position + start;
    if (first & 0x20) {
        filter.length = readNumber(in);
        program.lastLength = filter.length;
    } else {
        filter.length = program.lastLength;
    }
    filter.registers[4] = filter.length;
    filter.registers[5] = program.execCount;
    // Bit 0x10 brings a 7-bit mask whose set bits overwrite registers 0 to 6, the presets for 4
    // and 5 included.
    if (first & 0x10) {
        const std::uint32_t mask = in.readBits(7);
        for (unsigned i = 0; i < 7; ++i)
            if (mask & (1u << i))
                filter.registers[i] = readNumber(in);
    }
}

Error Filters29::readProgram(BitInput &in, Program &program, std::string &why)
{
    const std::uint32_t size = readNumber(in);
    // Code must be 1 to 0xffff bytes, then pass, in order, the truncation, check byte and
    // signature tests.
    if (size == 0 || size >= kMaxProgramSize) {
        why = "damaged filter program";
        return Error::Format;
    }
    std::vector<std::uint8_t> code(size);
    for (std::uint8_t &byte : code)
        byte = static_cast<std::uint8_t>(in.readBits(8));
    if (in.overrun()) {
        why = "filter program cut short";
        return Error::Format;
    }
    if (!intact(code)) {
        why = "damaged filter program";
        return Error::Format;
    }
    const std::optional<Kind> kind = identify(code);
    if (!kind) {
        why = "the archive uses a filter program this reader does not know";
        return Error::Unsupported;
    }
    program.kind = *kind;
    return Error::None;
}

void Filters29::run(const Pending &filter, std::vector<std::uint8_t> &data,
                    std::uint32_t fileOffset)
{
    // Delta and Audio take their channel count from register 0; Rgb takes width from register 0
    // and posR from register 1.
    switch (filter.kind) {
    case Kind::E8:
        runE8(data, fileOffset, false);
        break;
    case Kind::E8E9:
        runE8(data, fileOffset, true);
        break;
    case Kind::Itanium:
        runItanium(data, fileOffset);
        break;
    case Kind::Delta:
        runDelta(data, filter.registers[0]);
        break;
    case Kind::Rgb:
        runRgb(data, filter.registers[0], filter.registers[1]);
        break;
    case Kind::Audio:
        runAudio(data, filter.registers[0]);
        break;
    }
}

} // namespace tv::rar
