/*
 * Reads RAR archives in the 1.5 to 2.9 block formats as a series of entries. open() checks the
 * signature and the main header. next() walks blocks until it reaches a file header, and extract()
 * or skip() then consume that entry's packed data. Blocks come from a BlockReader that shares the
 * file and the key cache, so encrypted headers and encrypted entries draw on the same derived
 * keys. An entry's data is wrapped as PackedInput, decrypted when needed, and decoded by one of
 * two decoders kept across entries so a solid archive's dictionary survives. The result is checked
 * against the header CRC through EntryOutput. Once an error is recorded, next(), extract() and
 * skip() all return false.
 */
#include "rar/rar4/rar4_reader.h"

#include "rar/aes_cbc.h"
#include "rar/file_input.h"
#include "rar/rar4/bit_input.h"
#include "rar/rar4/block_header.h"
#include "rar/rar4/block_reader.h"
#include "rar/rar4/decoder.h"
#include "rar/rar4/entry_output.h"
#include "rar/rar4/key29.h"
#include "rar/rar4/packed_input.h"
#include "rar/rar4/unpack20.h"
#include "rar/rar4/unpack29.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace tv::rar {

namespace {

constexpr std::array<std::uint8_t, 7> kSignature = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
constexpr std::array<std::uint8_t, 4> kSignature14 = {'R', 'E', '~', '^'}; // RAR 1.4
// One message serves both places where the key cache refuses another derivation: reading an
// encrypted header and setting up an entry's key.
constexpr const char *kTooManyKeys = "the archive asks for more key derivations than allowed";

class Rar4Reader final : public ArchiveReader
{
public:
    // m_blocks is handed m_file and m_keys, which are declared, and therefore constructed, before
    // it; moving those fields after m_blocks would give it unconstructed members.
    explicit Rar4Reader(const std::string &password)
        : m_password(password), m_keys(password), m_blocks(m_file, m_keys)
    {
    }

    bool open(const std::string &path);

    bool next(EntryInfo &info) override;
    bool extract(Sink &sink) override;
    bool skip() override;

private:
    // Reads the next block, or the one open() read ahead. False at the end or on an error.
    bool readBlock(RawBlock &block, std::uint64_t &dataOffset);
    // Unpacks the current entry into sink (none: decode only, to keep a solid dictionary).
    bool unpack(Sink *sink);
    bool copyStored(PackedInput &packed, EntryOutput &out);
    Decoder *decoderFor(std::uint8_t unpVersion);

    FileInput m_file;
    std::string m_password;
    Key29Cache m_keys;
    BlockReader m_blocks;
    // Taken from the main header; skip() uses it to decide whether a compressed entry must still
    // be decoded.
    bool m_solidArchive = false;
    bool m_encryptedHeaders = false;
    // Something only RAR 2.9 and later write was seen: such an archive ends with an end block,
    // so one that stops without it was cut short.
    bool m_endBlockExpected = false;

    std::optional<RawBlock> m_aheadBlock; // read by open() to check the password
    // The packed data offset belonging to m_aheadBlock, handed out with it.
    std::uint64_t m_aheadData = 0;

    // Header of the entry returned by the last next(), and where its packed data starts.
    std::optional<FileHeader> m_current;
    std::uint64_t m_currentData = 0;
    // Starts true, so extract() before any next() is refused; extract(), skip() and unpack() set
    // it once the entry is consumed.
    bool m_currentDone = true;

    // Created on first use by decoderFor() and kept, so window and tables carry over between solid
    // entries.
    std::unique_ptr<Decoder> m_unpack20;
    std::unique_ptr<Decoder> m_unpack29;
};

bool Rar4Reader::open(const std::string &path)
{
    if (!m_file.open(path))
        return fail(Error::Open, "cannot open " + path + ": " + std::strerror(errno));
    // The array starts zeroed, so after a short read the RAR 1.4 check below compares only bytes
    // that were read or zeros, and never reads past the array.
    std::array<std::uint8_t, kSignature.size()> signature{};
    if (!m_file.readExact(signature.data(), signature.size()) || signature != kSignature) {
        if (std::equal(kSignature14.begin(), kSignature14.end(), signature.begin()))
            return fail(Error::Unsupported, "RAR 1.4 archives are not supported");
        return fail(Error::Format, "not a RAR archive of the 1.5 to 2.9 formats");
    }

    // Blocks begin right after the 7-byte signature.
    m_blocks.start(kSignature.size());
    RawBlock main;
    std::uint64_t dataOffset = 0;
    const BlockReader::Result result = m_blocks.read(main, dataOffset);
    // The first block must be a main header at least kMainFixedSize bytes long; anything else is a
    // damaged archive rather than an unsupported one.
    if (result != BlockReader::Result::Block || main.type != kMainBlock
        || main.bytes.size() < kMainFixedSize)
        return fail(Error::Format, "the archive's main header is damaged");
    m_solidArchive = main.flags & MainFlag::Solid;
    m_encryptedHeaders = main.flags & MainFlag::EncryptedHeaders;
    // Encrypted headers count as a 2.9-only feature, so from here on a missing end block is
    // reported as truncation.
    m_endBlockExpected = m_encryptedHeaders;
    if (!m_encryptedHeaders)
        return true;

    // With encrypted headers and no password, nothing after the main header can be read.
    if (m_password.empty())
        return fail(Error::BadPassword, "the archive's headers are encrypted: a password is needed");
    m_blocks.setEncrypted(true);
    RawBlock first;
    // The first encrypted header is read now rather than in next(), so a wrong password fails
    // open() itself through the CRC mismatch; a good block is parked for the first next().
    switch (m_blocks.read(first, m_aheadData)) {
    case BlockReader::Result::Block:
        m_aheadBlock = std::move(first);
        return true;
    // An archive with nothing after the main header is not a password error; what happens next is
    // left to next().
    case BlockReader::Result::End:
        return true;
    case BlockReader::Result::BadCrc:
        return fail(Error::BadPassword, "wrong password for the archive's encrypted headers");
    case BlockReader::Result::TooManyKeys: // not with the first header
    case BlockReader::Result::Damaged:
        break;
    }
    return fail(Error::Format, "the archive's first header is damaged");
}

bool Rar4Reader::readBlock(RawBlock &block, std::uint64_t &dataOffset)
{
    // The block read ahead by open() is handed out once and then cleared, so later calls go to the
    // block reader.
    if (m_aheadBlock) {
        block = std::move(*m_aheadBlock);
        dataOffset = m_aheadData;
        m_aheadBlock.reset();
        return true;
    }
    switch (m_blocks.read(block, dataOffset)) {
    case BlockReader::Result::Block:
        return true;
    case BlockReader::Result::End:
        // Running out of blocks without an end block is a normal finish only for archives not
        // marked as 2.9-style. It returns false without recording an error, which next() passes on
        // as "no more entries".
        if (m_endBlockExpected)
            return fail(Error::Format, "the archive ends without its end block: it is cut short");
        return false;
    case BlockReader::Result::BadCrc:
        return fail(Error::Format, "a header's checksum does not match: the archive is damaged");
    case BlockReader::Result::TooManyKeys:
        return fail(Error::Unsupported, kTooManyKeys);
    case BlockReader::Result::Damaged:
        break;
    }
    return fail(Error::Format, "a header is damaged or cut short");
}

bool Rar4Reader::next(EntryInfo &info)
{
    if (error() != Error::None)
        return false;
    // An entry the caller neither extracted nor skipped is skipped first. In a solid archive that
    // means decoding it so the dictionary stays in step.
    if (m_current && !m_currentDone && !skip())
        return false;
    m_current.reset();

    RawBlock block;
    std::uint64_t dataOffset = 0;
    while (readBlock(block, dataOffset)) {
        // The end block finishes the listing without an error.
        if (block.type == kEndBlock)
            return false;
        // A service block marks the archive as 2.9-style (see m_endBlockExpected).
        if (block.type == kServiceBlock)
            m_endBlockExpected = true;
        if (block.type != kFileBlock)
            continue; // comments, service data, recovery records
        FileHeader header;
        if (!parseFileHeader(block, header))
            return fail(Error::Format, "a file header is damaged");
        if (header.writtenBy29())
            m_endBlockExpected = true;
        // Reset first so no field of the previous entry survives into this one.
        info = EntryInfo{};
        info.name = header.name;
        info.unpackedSize = header.unpSize;
        info.isDirectory = header.isDirectory();
        info.isLink = header.isLink();
        info.isEncrypted = header.isEncrypted();
        info.isSolid = header.isSolid();
        m_current = std::move(header);
        // The offset readBlock reported for this block; unpack() reads the entry's packed data
        // from here.
        m_currentData = dataOffset;
        m_currentDone = false;
        return true;
    }
    return false;
}

bool Rar4Reader::extract(Sink &sink)
{
    if (error() != Error::None)
        return false;
    // unpack() sets m_currentDone first, so a second extract() of the same entry is refused too.
    if (!m_current || m_currentDone)
        return fail(Error::Format, "no entry to extract: call next() first");
    return unpack(&sink);
}

bool Rar4Reader::skip()
{
    if (error() != Error::None)
        return false;
    // Nothing current, or already consumed: there is nothing to skip.
    if (!m_current || m_currentDone)
        return true;
    // A solid archive's later entries need this one's dictionary: decode it without output.
    if (m_solidArchive && !m_current->isStored() && !m_current->isDirectory())
        return unpack(nullptr);
    // Stored entries and directories add nothing to a dictionary, and in a non-solid archive no
    // later entry depends on this one, so marking it done is enough.
    m_currentDone = true;
    return true;
}

// Maps the header's unpack version to a decoder: 20 and 26 share the 2.0 decoder, and 29 and 36
// share the 2.9 one. Any other value yields null, which unpack() reports as unsupported. Each
// decoder is created once and reused for later entries.
Decoder *Rar4Reader::decoderFor(std::uint8_t unpVersion)
{
    switch (unpVersion) {
    case 20:
    case 26:
        if (!m_unpack20)
            m_unpack20 = std::make_unique<Unpack20>();
        return m_unpack20.get();
    case 29:
    case 36:
        if (!m_unpack29)
            m_unpack29 = std::make_unique<Unpack29>();
        return m_unpack29.get();
    default:
        return nullptr;
    }
}

// Copies a stored entry in chunks of at most 64 KiB, never asking for more than the header still
// promises. For example, 100000 expected bytes are read as 65536 and then 34464. It returns false
// when the packed input gives 0 bytes before the end or the output refuses a chunk; the caller
// tells the two apart with sinkFailed().
bool Rar4Reader::copyStored(PackedInput &packed, EntryOutput &out)
{
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (!out.complete()) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), out.expected() - out.written()));
        const std::size_t got = packed.read(buffer.data(), want);
        if (got == 0 || !out.write(buffer.data(), got))
            return false;
    }
    return true;
}

bool Rar4Reader::unpack(Sink *sink)
{
    const FileHeader &header = *m_current;
    // Set before any check, so a failing entry is not tried again by next() or skip().
    m_currentDone = true;
    if (header.isDirectory())
        return true;
    if (header.isSplit())
        return fail(Error::Unsupported, header.name + ": entry spans several volumes");

    std::optional<AesCbc> cipher;
    if (header.isEncrypted()) {
        if (m_password.empty())
            return fail(Error::BadPassword, header.name + ": encrypted, a password is needed");
        // Only the scheme used from unpack version 29 on is handled; the message names the older
        // scheme by version.
        if (header.unpVersion < 29)
            return fail(Error::Unsupported,
                        header.name + (header.unpVersion < 20 ? ": RAR 1.5 encryption" : ": RAR 2.0 encryption")
                            + " is not supported");
        // The key cache derives or reuses the key for this salt, and null means it refused another
        // derivation. An entry without a salt passes null as its salt.
        const Key29 *key = m_keys.get(header.salt ? &*header.salt : nullptr);
        if (!key)
            return fail(Error::Unsupported, kTooManyKeys);
        cipher.emplace(AesCbc::Direction::Decrypt, key->key, key->iv);
        if (!cipher->valid())
            return fail(Error::Format, "cannot set up AES");
    }
    // Reads at most packSize bytes from m_currentData, decrypting them when a cipher was set up;
    // the cipher is moved in.
    PackedInput packed(m_file, m_currentData, header.packSize, std::move(cipher));
    // With a null sink (from skip()), the data is decoded and counted but sent nowhere.
    EntryOutput out(sink, header.unpSize);

    Error error = Error::None;
    std::string why;
    if (header.isStored()) {
        // A refusing sink is reported after the branches as a write error, so here only a shortage
        // of packed data becomes a format error.
        if (!copyStored(packed, out) && !out.sinkFailed())
            error = Error::Format, why = "stored data ends early";
    } else {
        Decoder *decoder = decoderFor(header.unpVersion);
        if (decoder == nullptr)
            return fail(Error::Unsupported, header.name + ": unpack version "
                                                + std::to_string(header.unpVersion)
                                                + " is not supported");
        BitInput in(packed);
        // The entry's own solid flag decides whether the decoder keeps its state from the previous
        // entry.
        error = decoder->decode(in, out, header.isSolid(), why);
        // A decoder can return success at an end-of-entry code before the header's size is
        // reached.
        if (error == Error::None && !out.complete())
            error = Error::Format, why = "packed data ends early";
    }

    // Causes are checked from the most specific down: a refusing sink, then an unreadable or short
    // archive, then decoder errors, then the CRC. This order keeps a truncated file from being
    // reported as a wrong password.
    if (out.sinkFailed())
        return fail(Error::Write, header.name + ": the output refused the data");
    if (!packed.ok())
        return fail(Error::Format, header.name + ": the archive is cut short or unreadable");
    if (error != Error::None) {
        // Data decrypted with a wrong key tends to look like a format error, so for an encrypted
        // entry it is reported as a checksum failure that names both possible causes.
        if (header.isEncrypted() && error == Error::Format)
            return fail(Error::Checksum, header.name + ": wrong password or damaged data (" + why + ")");
        return fail(error, header.name + ": " + why);
    }
    if (out.crc() != header.crc)
        return fail(Error::Checksum, header.name
                                         + (header.isEncrypted()
                                                ? ": checksum mismatch (wrong password or damaged data)"
                                                : ": checksum mismatch (damaged data)"));
    return true;
}

} // namespace

std::unique_ptr<ArchiveReader> openRar4(const std::string &path, const std::string &password,
                                        Error &error, std::string &errorText)
{
    // The reader is built even when open() fails; handOver receives it together with the outcome,
    // and the header states that a failed open yields null with error and errorText set.
    auto reader = std::make_unique<Rar4Reader>(password);
    const bool opened = reader->open(path);
    return handOver(std::move(reader), opened, error, errorText);
}

} // namespace tv::rar
