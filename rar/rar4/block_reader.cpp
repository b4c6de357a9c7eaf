/*
 * Reads one block header at m_next, checks it, and advances m_next past its data, so successive
 * read() calls walk the archive in order. Encrypted headers are a salt followed by AES blocks. The
 * first 16 bytes are decrypted alone to learn the size, and the rest go through the same cipher so
 * CBC chaining carries on. Results keep a clean end, damage and a CRC mismatch apart, and a
 * mismatch is how a wrong key shows.
 */
#include "rar/rar4/block_reader.h"

#include "rar/aes_cbc.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tv::rar {

namespace {
constexpr std::uint64_t kMaxCheckedData = 1 << 20;
}

bool BlockReader::dataCrcMatches(const RawBlock &block, std::uint64_t dataOffset)
{
    if (block.dataSize > kMaxCheckedData)
        return true; // too large to hold for a check of a block nothing depends on
    std::vector<std::uint8_t> data(static_cast<std::size_t>(block.dataSize));
    m_file.seek(dataOffset);
    return m_file.readExact(data.data(), data.size()) && headerCrcMatches(block, data);
}

BlockReader::Result BlockReader::read(RawBlock &block, std::uint64_t &dataOffset)
{
    const std::uint64_t fileSize = m_file.size();
    m_file.seek(m_next);
    std::array<std::uint8_t, AesCbc::kBlock> first{};
    std::uint16_t size = 0;
    std::uint64_t headerSpace = 0;

    if (m_encrypted) {
        Salt salt;
        // Fewer bytes left than a salt and one AES block counts as the end of the archive, not as
        // damage.
        if (m_next + salt.size() + first.size() > fileSize)
            return Result::End;
        if (!m_file.readExact(salt.data(), salt.size()) || !m_file.readExact(first.data(), first.size()))
            return Result::Damaged;
        const Key29 *key = m_keys.get(&salt);
        if (!key)
            return Result::TooManyKeys;
        AesCbc cipher(AesCbc::Direction::Decrypt, key->key, key->iv);
        if (!cipher.valid() || !cipher.update(first.data(), first.data(), first.size()))
            return Result::Damaged;
        if (!parsePrefix(first, block, size))
            return Result::BadCrc; // with a wrong key the prefix is noise
        // Example: a 45-byte header fills three AES blocks, so padded is 48 and 32 more bytes are
        // read and decrypted. The padding is cut off afterwards.
        const std::size_t padded = (size + AesCbc::kBlock - 1) / AesCbc::kBlock * AesCbc::kBlock;
        block.bytes.assign(padded, 0);
        std::copy(first.begin(), first.end(), block.bytes.begin());
        const std::size_t rest = padded - first.size();
        if (m_next + salt.size() + padded > fileSize)
            return Result::BadCrc; // an impossible size: noise from a wrong key, or damage
        if (!m_file.readExact(block.bytes.data() + first.size(), rest)
            || !cipher.update(block.bytes.data() + first.size(), block.bytes.data() + first.size(), rest))
            return Result::Damaged;
        block.bytes.resize(size);
        // headerSpace is what lies between m_next and the data: the salt plus the padded blocks
        // here, the plain header size below.
        headerSpace = salt.size() + padded;
    } else {
        if (m_next + kPrefixSize > fileSize)
            return Result::End;
        if (!m_file.readExact(first.data(), kPrefixSize))
            return Result::Damaged;
        // Unlike the encrypted path, an impossible size here is damage, since no key is involved.
        if (!parsePrefix(first, block, size) || m_next + size > fileSize)
            return Result::Damaged;
        block.bytes.assign(size, 0);
        std::copy_n(first.begin(), kPrefixSize, block.bytes.begin());
        if (!m_file.readExact(block.bytes.data() + kPrefixSize, size - kPrefixSize))
            return Result::Damaged;
        headerSpace = size;
    }

    if (!parseDataSize(block))
        return Result::Damaged;
    dataOffset = m_next + headerSpace;
    switch (crcCover(block.type)) {
    case CrcCover::Header:
        if (!headerCrcMatches(block))
            return Result::BadCrc;
        break;
    case CrcCover::HeaderOrData:
        // The header alone is tried first, and the data is read only when that fails.
        if (!headerCrcMatches(block) && !dataCrcMatches(block, dataOffset))
            return Result::BadCrc;
        break;
    case CrcCover::None:
        break;
    case CrcCover::UnknownType:
        return Result::Damaged;
    }
    // Testing dataSize alone first keeps dataOffset + dataSize from wrapping around.
    if (block.dataSize > fileSize || dataOffset + block.dataSize > fileSize) {
        // The last entry may be cut short; the caller finds that out when reading it.
        m_next = fileSize;
    } else {
        m_next = dataOffset + block.dataSize;
    }
    return Result::Block;
}

} // namespace tv::rar
