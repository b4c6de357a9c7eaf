/*
 * Decodes the little-endian fields of RAR 1.5 to 2.9 block headers from their raw bytes. These are
 * the seven-byte prefix (CRC at 0, type at 2, flags at 3, size at 5), the data size that follows
 * it, which bytes the CRC covers, and the fixed and optional fields of file headers.
 */
#include "rar/rar4/block_header.h"

#include "rar/crc32.h"
#include "rar/rar4/file_name.h"

#include <algorithm>

namespace tv::rar {

namespace {

std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at)
{
    return b[at] | b[at + 1] << 8;
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at)
{
    // Byte 3 is widened first, because shifted as a promoted int it could overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool isFileLike(std::uint8_t type)
{
    return type == kFileBlock || type == kServiceBlock;
}

} // namespace

bool parsePrefix(std::span<const std::uint8_t> prefix, RawBlock &block, std::uint16_t &size)
{
    block.type = prefix[2];
    block.flags = static_cast<std::uint16_t>(get16(prefix, 3));
    size = static_cast<std::uint16_t>(get16(prefix, 5));
    // A file or service header must hold at least its 32 fixed bytes, and a long block must hold
    // its four-byte ADD_SIZE after the prefix.
    if (size < kPrefixSize)
        return false;
    if (isFileLike(block.type) && size < kFileFixedSize)
        return false;
    if ((block.flags & kLongBlock) && size < kPrefixSize + 4)
        return false;
    return true;
}

bool parseDataSize(RawBlock &block)
{
    const std::span<const std::uint8_t> b = block.bytes;
    if (isFileLike(block.type)) {
        // For files the data is the packed data. Its low 32 bits sit at offset 7, and with
        // LargeSizes the high 32 bits sit at offset 32.
        block.dataSize = get32(b, 7);
        if (block.flags & FileFlag::LargeSizes) {
            if (b.size() < kFileFixedSize + 8)
                return false;
            block.dataSize |= static_cast<std::uint64_t>(get32(b, 32)) << 32;
        }
    } else if (block.flags & kLongBlock) {
        block.dataSize = get32(b, 7);
    } else {
        block.dataSize = 0;
    }
    return true;
}

CrcCover crcCover(std::uint8_t type)
{
    switch (type) {
    case kMainBlock:
    case kFileBlock:
    case kServiceBlock:
    case kEndBlock:
        return CrcCover::Header;
    case 0x75: // old comment
    case 0x77: // old sub block
    case 0x78: // old recovery record
        return CrcCover::HeaderOrData;
    case 0x76: // old authenticity information
    case 0x79:
        return CrcCover::None;
    default:
        return CrcCover::UnknownType;
    }
}

bool headerCrcMatches(const RawBlock &block, std::span<const std::uint8_t> data)
{
    std::size_t covered = block.bytes.size();
    switch (block.type) {
    case kMainBlock:
        // An old-style comment inside the main header is not covered.
        if (block.flags & MainFlag::Comment)
            covered = std::min(covered, kMainFixedSize);
        break;
    case kFileBlock:
        // Likewise a comment inside a file header: the CRC ends with the name.
        if ((block.flags & FileFlag::Comment) && covered >= kFileFixedSize)
            covered = std::min<std::size_t>(covered, kFileFixedSize + get16(block.bytes, 26));
        break;
    default:
        break;
    }
    // The CRC starts after its own two bytes, and only its low 16 bits are stored. Example: for a
    // file header with a comment and a 10-byte name, covered is 42, so bytes 2 to 41 are summed.
    std::uint32_t crc = crc32(0, block.bytes.data() + 2, covered - 2);
    crc = crc32(crc, data.data(), data.size());
    return (crc & 0xffff) == get16(block.bytes, 0);
}

bool parseFileHeader(const RawBlock &block, FileHeader &header)
{
    const std::span<const std::uint8_t> b = block.bytes;
    if (b.size() < kFileFixedSize)
        return false;
    header.flags = block.flags;
    header.packSize = get32(b, 7);
    header.unpSize = get32(b, 11);
    header.hostOs = b[15];
    header.crc = get32(b, 16);
    header.unpVersion = b[24];
    header.method = b[25];
    // Bytes 20 to 23, between the CRC and unpVersion, are not read.
    const std::size_t nameSize = get16(b, 26);
    header.attributes = get32(b, 28);
    // Optional fields follow the fixed 32 bytes in order: high size halves, then name, then salt.
    // at tracks the offset.
    std::size_t at = kFileFixedSize;
    if (block.flags & FileFlag::LargeSizes) {
        if (b.size() < at + 8)
            return false;
        header.packSize |= static_cast<std::uint64_t>(get32(b, at)) << 32;
        header.unpSize |= static_cast<std::uint64_t>(get32(b, at + 4)) << 32;
        at += 8;
    }
    if (b.size() < at + nameSize)
        return false;
    header.name = decodeFileName(b.subspan(at, nameSize), block.flags & FileFlag::Unicode);
    at += nameSize;
    if (block.flags & FileFlag::Salt) {
        if (b.size() < at + 8)
            return false;
        Salt salt;
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), salt.size(), salt.begin());
        header.salt = salt;
    }
    return true;
}

} // namespace tv::rar
