#pragma once

// The block headers of RAR 1.5 to 2.9 archives: the common seven-byte prefix, the checks of
// its CRC, and the fields of file and service headers.

#include "rar/rar4/key29.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tv::rar {

enum BlockType : std::uint8_t {
    kMarkBlock = 0x72,
    kMainBlock = 0x73,
    kFileBlock = 0x74,
    kServiceBlock = 0x7a,
    kEndBlock = 0x7b,
};

namespace MainFlag {
constexpr std::uint16_t Volume = 0x0001;
constexpr std::uint16_t Comment = 0x0002; // an old-style comment inside the main header
constexpr std::uint16_t Solid = 0x0008;
constexpr std::uint16_t EncryptedHeaders = 0x0080;
} // namespace MainFlag

namespace FileFlag {
constexpr std::uint16_t SplitBefore = 0x0001;
constexpr std::uint16_t SplitAfter = 0x0002;
constexpr std::uint16_t Encrypted = 0x0004;
constexpr std::uint16_t Comment = 0x0008; // an old-style comment inside the file header
constexpr std::uint16_t Solid = 0x0010;
constexpr std::uint16_t DictionaryMask = 0x00e0; // all bits set: a directory
constexpr std::uint16_t LargeSizes = 0x0100;
constexpr std::uint16_t Unicode = 0x0200;
constexpr std::uint16_t Salt = 0x0400;
constexpr std::uint16_t ExtendedTime = 0x1000;
} // namespace FileFlag

constexpr std::uint16_t kLongBlock = 0x8000; // ADD_SIZE bytes of data follow the header
constexpr std::size_t kPrefixSize = 7;       // CRC, type, flags, size
constexpr std::size_t kFileFixedSize = 32;   // prefix and fixed fields of a file header
constexpr std::size_t kMainFixedSize = 13;

// One block header as read (and decrypted) from the archive.
struct RawBlock
{
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> bytes; // the whole header, HEAD_SIZE bytes
    std::uint64_t dataSize = 0;      // bytes that follow the header
};

// Reads type, flags and size from the prefix; false when the size is impossible.
bool parsePrefix(std::span<const std::uint8_t> prefix, RawBlock &block, std::uint16_t &size);
// Fills dataSize from the header fields; false when they are missing.
bool parseDataSize(RawBlock &block);
// What a block's CRC covers.
enum class CrcCover {
    Header,        // the header (or the part of it that its kind covers)
    HeaderOrData,  // old-style blocks: the header alone, or the header and its data
    None,          // authenticity blocks: passed over unchecked
    UnknownType,   // no block of the format: damaged
};
CrcCover crcCover(std::uint8_t type);
// The block's CRC over the header bytes its kind covers, followed by data.
bool headerCrcMatches(const RawBlock &block, std::span<const std::uint8_t> data = {});

namespace HostOs {
constexpr std::uint8_t Unix = 3;
}

struct FileHeader
{
    std::string name;
    std::uint16_t flags = 0;
    std::uint64_t packSize = 0;
    std::uint64_t unpSize = 0;
    std::uint8_t hostOs = 0;
    std::uint32_t crc = 0;
    std::uint8_t unpVersion = 0;
    std::uint8_t method = 0;
    std::uint32_t attributes = 0;
    std::optional<Salt> salt;

    bool isDirectory() const
    {
        return (flags & FileFlag::DictionaryMask) == FileFlag::DictionaryMask;
    }
    bool isLink() const { return hostOs == HostOs::Unix && (attributes & 0xf000) == 0xa000; }
    bool isEncrypted() const { return flags & FileFlag::Encrypted; }
    bool isSolid() const { return flags & FileFlag::Solid; }
    bool isSplit() const { return flags & (FileFlag::SplitBefore | FileFlag::SplitAfter); }
    bool isStored() const { return method == 0x30; }
    // Marks of RAR 2.9 and later: its compression, a salt, extended times.
    bool writtenBy29() const
    {
        return unpVersion >= 29 || (flags & (FileFlag::Salt | FileFlag::ExtendedTime));
    }
};

// Parses a file or service header; false when its fields run past the header.
bool parseFileHeader(const RawBlock &block, FileHeader &header);

} // namespace tv::rar
