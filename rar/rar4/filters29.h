#pragma once

// The filters of RAR 2.9 streams. The format ships each filter as a program for a small virtual
// machine; the compressor only ever uses a handful of standard programs, which are recognised
// by their size and CRC and run natively here. Any other program is refused.

#include "rar/archive.h"

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace tv::rar {

class BitInput;

class Filters29
{
public:
    enum class Kind { E8, E8E9, Itanium, Delta, Rgb, Audio };

    // A filter waiting for its block [start, start + length) of the stream to be decoded.
    struct Pending
    {
        Kind kind = Kind::E8;
        std::uint64_t start = 0;
        std::uint32_t length = 0;
        std::array<std::uint32_t, 7> registers{}; // the program's initial registers
    };

    void reset();

    // Reads one filter record: its first byte and the bytes that follow it in the stream. The
    // block start it gives is relative to position, the current end of the decoded stream.
    Error add(std::uint8_t first, std::span<const std::uint8_t> record, std::uint64_t position,
              std::string &why);

    std::deque<Pending> &pending() { return m_pending; }

    // Runs filter on data in place. fileOffset is the block's offset in the entry's output.
    static void run(const Pending &filter, std::vector<std::uint8_t> &data,
                    std::uint32_t fileOffset);

private:
    struct Program
    {
        Kind kind = Kind::E8;
        std::uint32_t lastLength = 0;
        std::uint32_t execCount = 0;
    };

    // The program slot a record names (or the last one), a new slot when it names the next.
    Error selectProgram(std::uint8_t first, BitInput &in, std::size_t &index, bool &isNew,
                        std::string &why);
    // Where the filtered block starts, its length and the program's initial registers.
    static void readBlock(std::uint8_t first, BitInput &in, std::uint64_t position,
                          Program &program, Pending &filter);
    // A new program's code, recognised as one of the standard filters.
    static Error readProgram(BitInput &in, Program &program, std::string &why);

    std::vector<Program> m_programs;
    std::deque<Pending> m_pending;
    std::size_t m_last = 0;
};

} // namespace tv::rar
