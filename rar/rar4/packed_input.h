#pragma once

// The packed bytes of one entry, read from the archive file and decrypted on the way when the
// entry is encrypted. Decoders pull from it through BitInput.

#include "rar/aes_cbc.h"
#include "rar/file_input.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tv::rar {

class PackedInput
{
public:
    // Reads size bytes of file starting at offset; cipher, when given, decrypts them (size must
    // then be a multiple of the AES block).
    PackedInput(FileInput &file, std::uint64_t offset, std::uint64_t size,
                std::optional<AesCbc> cipher);

    // Fills up to size bytes; returns how many (0 at the end of the packed data).
    std::size_t read(std::uint8_t *data, std::size_t size);

    // False when the file ended early, could not be read, or decryption failed.
    bool ok() const { return m_ok; }

private:
    FileInput &m_file;
    std::uint64_t m_offset;
    std::uint64_t m_remaining;
    std::optional<AesCbc> m_cipher;
    std::vector<std::uint8_t> m_staged; // decrypted bytes not handed out yet
    std::size_t m_stagedPos = 0;
    bool m_ok = true;
};

} // namespace tv::rar
