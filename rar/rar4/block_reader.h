#pragma once

// Walks the blocks of a RAR 1.5 to 2.9 archive, one header at a time, decrypting headers when
// the archive encrypts them (each then starts with its own salt and is padded to the AES block).

#include "rar/file_input.h"
#include "rar/rar4/block_header.h"
#include "rar/rar4/key29.h"

#include <cstdint>

namespace tv::rar {

class BlockReader
{
public:
    enum class Result {
        Block,    // block filled
        End,      // no further block in the file
        Damaged,  // a header is cut short or impossible
        BadCrc,   // a header's CRC does not match
        TooManyKeys, // headers with more distinct salts than one archive may use
    };

    BlockReader(FileInput &file, Key29Cache &keys) : m_file(file), m_keys(keys) {}

    void start(std::uint64_t offset) { m_next = offset; }
    void setEncrypted(bool encrypted) { m_encrypted = encrypted; }

    // Reads the header at the current offset and moves past it and its data. dataOffset gets
    // the file offset of the data that follows the header.
    Result read(RawBlock &block, std::uint64_t &dataOffset);

private:
    // For old-style blocks whose CRC also covers their data.
    bool dataCrcMatches(const RawBlock &block, std::uint64_t dataOffset);

    FileInput &m_file;
    Key29Cache &m_keys;
    std::uint64_t m_next = 0;
    bool m_encrypted = false;
};

} // namespace tv::rar
