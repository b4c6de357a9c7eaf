#pragma once

// RAR5 archives put together field by field for the tests, including what real writers never
// write: entries without checksums, huge stated dictionaries, a fresh salt in every entry,
// file copies of any earlier file.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv::test {

struct Rar5File
{
    struct Encryption
    {
        std::string password;
        int log2Iterations = 0;
        std::uint8_t saltByte = 0; // the salt is 16 of these
        bool check = true;         // store the password check value
        // false: no key is derived, the data stays plain and no check value is stored (for
        // entries a reader must refuse before it derives their key)
        bool derive = true;
    };

    Rar5File(std::string name, std::vector<std::uint8_t> plain)
        : name(std::move(name)), plain(std::move(plain))
    {
    }

    std::string name;
    std::vector<std::uint8_t> plain; // the file's content
    // The data as stored; without it the file is stored as plain (method 0).
    std::optional<std::vector<std::uint8_t>> stream;
    std::uint64_t compression = 0; // compression information: method, dictionary, solid
    bool unknownSize = false;
    bool crc = true; // CRC32 of plain
    std::optional<Encryption> encryption;
    std::string copyOf; // a file copy of this earlier name, without data of its own
};

// Compression information for method 1..5 with a dictionary of 128 KB << dictionaryBits.
std::uint64_t rar5Compression(std::uint64_t method, std::uint64_t dictionaryBits,
                              bool solid = false);

// The archive: signature, main header, the files, and the end header when withEnd.
std::vector<std::uint8_t> rar5Archive(const std::vector<Rar5File> &files, bool solid = false,
                                      bool withEnd = true);

} // namespace tv::test
