/*
 * Reads RAR 5.0 archives one entry at a time for the ArchiveReader interface. openReader opens the
 * file, and start() checks the signature, an optional encryption header and the main header.
 * next() then walks blocks to the next file header, first skipping the previous entry if it was
 * left unread; extract() or skip() consume that entry. Headers pass through readHeaderBytes and
 * readBlock, which decrypt them once header keys exist. Entry data flows from EntryStream,
 * decrypted if needed, through the Unpacker or a raw copy into CheckingSink, whose size count,
 * CRC32 and BLAKE2sp let unpackData verify the result.
 */
#include "rar/rar5/reader.h"

#include "rar/aes_cbc.h"
#include "rar/crc32.h"
#include "rar/file_input.h"
#include "rar/rar5/blake2sp.h"
#include "rar/rar5/crypto.h"
#include "rar/rar5/fields.h"
#include "rar/rar5/format.h"
#include "rar/rar5/unpack.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

namespace tv::rar::rar5 {

namespace {

// Upper bound on stated unpacked sizes, also used as the output limit when the size is unknown.
constexpr std::uint64_t kUnpackedSizeLimit = std::uint64_t{1} << 62;

// Key derivations one archive may ask for, in PBKDF2 rounds: one at the largest count, or
// hundreds at the usual 2^15. Archives use one salt; one with a fresh salt in every entry would
// otherwise cost seconds per entry. Cheap derivations are charged at least 2^12 rounds, which
// also bounds the keys kept.
constexpr std::uint64_t kDerivationBudget = std::uint64_t{1} << kMaxLog2Iterations;
constexpr int kLeastChargedLog2 = 12;

// A parsed encryption record. iv is filled only for file entries. check holds the 8-byte value
// followed by its 4-byte checksum, and is present only when the HasCheck flag is set.
struct Encryption
{
    Salt salt{};
    Iv iv{};
    int log2Iterations = 0;
    bool useMac = false;
    std::optional<std::array<std::uint8_t, kCheckSize + kCheckSumSize>> check;

    // The stored password check value when its own checksum holds; a damaged one is no
    // verdict on the password (the data checksums still are).
    std::optional<Check> intactCheck() const
    {
        if (!check)
            return std::nullopt;
        Check value{};
        std::copy_n(check->begin(), kCheckSize, value.begin());
        const auto sum = checkSum(value);
        if (!std::equal(sum.begin(), sum.end(), check->begin() + kCheckSize))
            return std::nullopt;
        return value;
    }
};

// Where an entry's packed data lies and how to turn it back into the file.
struct DataSpec
{
    std::uint64_t start = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedSize = 0;
    bool unknownSize = false;
    std::uint64_t method = 0;
    // Dictionary size: 128 KiB shifted left by a 4-bit exponent taken from the compression field.
    std::uint64_t window = 0;
    bool solid = false;
    std::optional<std::uint32_t> crc;
    std::optional<Blake2s::Digest> blake;
    std::optional<Encryption> encryption;
};

struct Entry
{
    EntryInfo info;
    DataSpec data;
    std::uint64_t redirection = 0;
    std::string target;
    // Set once extract() or skip() has handled the entry, so next() knows whether it must skip the
    // entry first.
    bool consumed = false;
};

// The packed bytes of one entry, read from the archive and decrypted when needed.
class EntryStream final : public ByteSource
{
public:
    EntryStream(FileInput &file, std::uint64_t start, std::uint64_t size, AesCbc *cipher)
        : m_file(file), m_position(start), m_left(size), m_cipher(cipher)
    {
    }

    // Without a cipher, reads pass straight through, capped at the bytes left. With one, whole
    // 16-byte blocks are read into a 64 KiB buffer, decrypted in place, and served from there. A
    // short return happens only when no whole block remains.
    std::ptrdiff_t read(std::uint8_t *data, std::size_t size) override
    {
        if (!m_cipher)
            return readRaw(data, std::min<std::uint64_t>(size, m_left));
        std::size_t done = 0;
        while (done < size) {
            if (m_plainPos == m_plainFill) {
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uint64_t>(m_plain.size(), m_left) & ~std::uint64_t{15});
                if (want == 0)
                    break;
                const std::ptrdiff_t got = readRaw(m_plain.data(), want);
                // A short ciphertext read is an error rather than partial data, because a partial
                // block cannot be decrypted.
                if (got != static_cast<std::ptrdiff_t>(want)
                    || !m_cipher->update(m_plain.data(), m_plain.data(), want))
                    return -1;
                m_plainPos = 0;
                m_plainFill = want;
            }
            const std::size_t piece = std::min(size - done, m_plainFill - m_plainPos);
            std::memcpy(data + done, m_plain.data() + m_plainPos, piece);
            m_plainPos += piece;
            done += piece;
        }
        return static_cast<std::ptrdiff_t>(done);
    }

    // True when the archive ended before the entry's data did.
    bool truncated() const { return m_truncated; }

private:
    // Seeks before every read, so the stream does not depend on where the shared FileInput was
    // left. A short read marks truncation and advances position and m_left by what actually
    // arrived.
    std::ptrdiff_t readRaw(std::uint8_t *data, std::uint64_t size)
    {
        if (size == 0)
            return 0;
        m_file.seek(m_position);
        const std::size_t got = m_file.read(data, static_cast<std::size_t>(size));
        if (m_file.failed())
            return -1;
        if (got < size)
            m_truncated = true;
        m_position += got;
        m_left -= got;
        return static_cast<std::ptrdiff_t>(got);
    }

    FileInput &m_file;
    std::uint64_t m_position;
    std::uint64_t m_left;
    AesCbc *m_cipher;
    std::array<std::uint8_t, 64 * 1024> m_plain{};
    std::size_t m_plainPos = 0;
    std::size_t m_plainFill = 0;
    bool m_truncated = false;
};

// Passes unpacked data on while counting it and computing its checksums.
class CheckingSink final : public Sink
{
public:
    // target may be null, as when skip() unpacks a solid entry only to feed the dictionary. Data
    // is then only counted and checksummed.
    CheckingSink(Sink *target, std::uint64_t limit, bool blake)
        : m_target(target), m_limit(limit)
    {
        if (blake)
            m_blake.emplace();
    }

    bool write(const std::uint8_t *data, std::size_t size) override
    {
        // The count rises before the check, so the write that crosses limit is refused whole. That
        // sets overrun, which unpackData reports as damaged data rather than a write failure.
        m_count += size;
        if (m_count > m_limit) {
            m_overrun = true;
            return false;
        }
        m_crc.update(data, size);
        if (m_blake)
            m_blake->update(data, size);
        return !m_target || m_target->write(data, size);
    }

    std::uint64_t count() const { return m_count; }
    bool overrun() const { return m_overrun; }
    std::uint32_t crc() const { return m_crc.value(); }
    Blake2s::Digest blake() { return m_blake ? m_blake->final() : Blake2s::Digest{}; }

private:
    Sink *m_target;
    std::uint64_t m_limit;
    std::uint64_t m_count = 0;
    bool m_overrun = false;
    Crc32 m_crc;
    std::optional<Blake2sp> m_blake;
};

class Reader final : public ArchiveReader
{
public:
    Reader(FileInput file, std::string password)
        : m_file(std::move(file)), m_password(std::move(password))
    {
    }

    bool start();

    bool next(EntryInfo &info) override;
    bool extract(Sink &sink) override;
    bool skip() override;

private:
    struct Block
    {
        std::uint64_t type = 0;
        std::uint64_t flags = 0;
        std::uint64_t dataStart = 0;
        std::uint64_t dataSize = 0;
        std::vector<std::uint8_t> fields; // type-specific fields
        std::vector<std::uint8_t> extra;  // extra area
    };

    bool readBlock(Block &block);
    bool readHeaderBytes(std::vector<std::uint8_t> &header);
    bool parseEncryption(const Block &block);
    bool readEncryption(FieldReader &fields, bool withIv, Encryption &encryption);
    bool parseFile(const Block &block, Entry &entry);
    bool parseExtra(const Block &block, Entry &entry);
    bool parseRecord(std::uint64_t type, FieldReader &record, Entry &entry);
    const Keys *keysFor(const Encryption &encryption);
    bool unpackData(const DataSpec &data, Sink *sink, const std::string &name);

    FileInput m_file;
    std::string m_password;
    // Headers start right after the 8-byte signature. Afterwards this always points at the next
    // header.
    std::uint64_t m_position = kSignature.size();
    bool m_ended = false;

    // Set by an encryption header; from then on readHeaderBytes decrypts every header with these
    // keys.
    std::optional<Keys> m_headerKeys;
    // While true, a header that decrypts to an impossible size or fails its CRC is blamed on the
    // password instead of on damage.
    bool m_firstEncryptedHeader = true;
    std::map<std::pair<Salt, int>, Keys> m_keys; // by salt and count
    std::uint64_t m_derivationCost = 0;          // rounds spent on m_keys

    bool m_solidArchive = false;
    std::optional<Entry> m_entry;
    // Only plain files, with no redirection and no directory flag, are recorded. A repeated name
    // keeps the latest entry.
    std::map<std::string, DataSpec> m_earlier; // file entries by name, for file copies
    Unpacker m_unpacker;
};

bool Reader::readHeaderBytes(std::vector<std::uint8_t> &header)
{
    // header receives CRC32, size, and the header itself; m_position moves past it (and past
    // the encryption padding).
    std::array<std::uint8_t, 16> first{};
    // An encrypted header is a 16-byte IV followed by the header padded to whole AES blocks. The
    // first block is decrypted alone to learn the size; the rest is then decrypted with the same
    // cipher object, continuing the CBC chain.
    if (m_headerKeys) {
        Iv iv{};
        m_file.seek(m_position);
        if (!m_file.readExact(iv.data(), iv.size()) || !m_file.readExact(first.data(), 16))
            return fail(Error::Format, "the archive ends inside a header");
        AesCbc cipher(AesCbc::Direction::Decrypt, m_headerKeys->key, iv);
        if (!cipher.update(first.data(), first.data(), first.size()))
            return fail(Error::Format, "cannot decrypt a header");
        FieldReader f(first.data() + 4, 12);
        const std::uint64_t size = f.vint();
        if (f.failed() || size == 0 || size > kMaxHeaderSize)
            return fail(m_firstEncryptedHeader ? Error::BadPassword : Error::Format,
                        m_firstEncryptedHeader ? "wrong password" : "damaged header");
        // The size field may be longer than needed: count the bytes it really took.
        const auto sizeField = static_cast<std::size_t>(f.here() - (first.data() + 4));
        const std::size_t total = 4 + sizeField + static_cast<std::size_t>(size);
        // Example: a 1-byte size field and size 30 give total 35, padded to 48. That means 32 more
        // bytes are read, and m_position advances 16 + 48 = 64.
        const std::size_t padded = (total + 15) & ~std::size_t{15};
        header.assign(first.begin(), first.end());
        header.resize(padded);
        if (padded > 16
            && (!m_file.readExact(header.data() + 16, padded - 16)
                || !cipher.update(header.data() + 16, header.data() + 16, padded - 16)))
            return fail(Error::Format, "the archive ends inside a header");
        // Padding is dropped, so the CRC check in readBlock covers only the header itself.
        header.resize(total);
        m_position += 16 + padded;
        return true;
    }
    m_file.seek(m_position);
    // Seven bytes hold the CRC and up to three bytes of size vint, parsed through a FieldReader
    // bounded to what arrived. The whole header is then reread from the same offset.
    const std::size_t got = m_file.read(first.data(), 7);
    if (got < 7)
        return fail(Error::Format, "the archive ends inside a header");
    FieldReader f(first.data() + 4, got - 4);
    const std::uint64_t size = f.vint();
    if (f.failed() || size == 0 || size > kMaxHeaderSize)
        return fail(Error::Format, "damaged header");
    const auto sizeField = static_cast<std::size_t>(f.here() - (first.data() + 4));
    const std::size_t total = 4 + sizeField + static_cast<std::size_t>(size);
    header.resize(total);
    m_file.seek(m_position);
    if (!m_file.readExact(header.data(), total))
        return fail(Error::Format, "the archive ends inside a header");
    m_position += total;
    return true;
}

bool Reader::readBlock(Block &block)
{
    std::vector<std::uint8_t> header;
    if (!readHeaderBytes(header))
        return false;
    const std::uint32_t stored = FieldReader(header.data(), 4).u32();
    // The stored CRC covers everything after itself: the size field and the header body.
    if (crc32(0, header.data() + 4, header.size() - 4) != stored) {
        // A CRC mismatch on the first encrypted header means the key produced garbage, so it is
        // reported as a wrong password.
        if (m_headerKeys && m_firstEncryptedHeader)
            return fail(Error::BadPassword, "wrong password");
        return fail(Error::Format, "header checksum mismatch");
    }
    m_firstEncryptedHeader = false;
    FieldReader f(header.data() + 4, header.size() - 4);
    f.vint(); // size
    block.type = f.vint();
    block.flags = f.vint();
    const std::uint64_t extraSize = (block.flags & HasExtra) ? f.vint() : 0;
    block.dataSize = (block.flags & HasData) ? f.vint() : 0;
    if (f.failed() || extraSize > f.remaining())
        return fail(Error::Format, "damaged header");
    // The type-specific fields run from here up to the extra area, which occupies the last
    // extraSize bytes of the header.
    const std::size_t fieldsSize = f.remaining() - static_cast<std::size_t>(extraSize);
    block.fields.assign(f.here(), f.here() + fieldsSize);
    block.extra.assign(f.here() + fieldsSize, f.here() + f.remaining());
    block.dataStart = m_position;
    // The check is split into two comparisons so m_position + dataSize cannot overflow. The data
    // area is stepped over, leaving m_position at the next header.
    if (block.dataSize > m_file.size() || m_position > m_file.size() - block.dataSize)
        return fail(Error::Format, "the archive ends inside an entry's data");
    m_position += block.dataSize;
    return true;
}

const Keys *Reader::keysFor(const Encryption &encryption)
{
    // Keys are cached by salt and round count, so an archive reusing one salt derives them once.
    // Even a cached key is still checked against this record's intact check value.
    const auto id = std::make_pair(encryption.salt, encryption.log2Iterations);
    auto found = m_keys.find(id);
    if (found == m_keys.end()) {
        // Each new derivation is charged 2^max(log2Iterations, 12) rounds. Example: at the usual
        // 2^15 each costs 32768, so 512 of them fit in the 2^24 budget.
        const std::uint64_t cost = std::uint64_t{1}
                                   << std::max(encryption.log2Iterations, kLeastChargedLog2);
        // Comparing against the budget minus the cost so far keeps the sum from overflowing, and
        // m_derivationCost never exceeds the budget.
        if (cost > kDerivationBudget - m_derivationCost) {
            fail(Error::Unsupported, "the archive asks for more key derivations than allowed");
            return nullptr;
        }
        m_derivationCost += cost;
        found = m_keys
                    .emplace(id, deriveKeys(m_password, encryption.salt,
                                            encryption.log2Iterations))
                    .first;
    }
    const Keys &keys = found->second;
    if (const auto check = encryption.intactCheck(); check && *check != keys.check) {
        // A failed check with an empty password is reported as a missing password rather than a
        // wrong one.
        fail(Error::BadPassword, m_password.empty() ? "a password is needed" : "wrong password");
        return nullptr;
    }
    return &keys;
}

// The encryption record of the encryption header and of file headers; the latter add the IV.
bool Reader::readEncryption(FieldReader &fields, bool withIv, Encryption &encryption)
{
    // Every field is read before anything is validated. FieldReader folds any overrun into one
    // failure flag checked afterwards. log2Iterations is a single byte, so it ranges over 0..255
    // before the cap below.
    const std::uint64_t version = fields.vint();
    const std::uint64_t flags = fields.vint();
    encryption.log2Iterations = fields.u8();
    fields.bytes(encryption.salt.data(), encryption.salt.size());
    if (withIv)
        fields.bytes(encryption.iv.data(), encryption.iv.size());
    if (flags & HasCheck) {
        encryption.check.emplace();
        fields.bytes(encryption.check->data(), encryption.check->size());
    }
    encryption.useMac = (flags & UseMac) != 0;
    if (fields.failed())
        return fail(Error::Format, "damaged encryption record");
    if (version != 0 || encryption.log2Iterations > kMaxLog2Iterations)
        return fail(Error::Unsupported, "unsupported encryption");
    return true;
}

bool Reader::parseEncryption(const Block &block)
{
    FieldReader f(block.fields.data(), block.fields.size());
    Encryption encryption;
    if (!readEncryption(f, false, encryption))
        return false;
    const Keys *keys = keysFor(encryption);
    if (!keys)
        return false;
    // The header keys are copied here, and every later header is read encrypted.
    m_headerKeys = *keys;
    return true;
}

bool Reader::parseFile(const Block &block, Entry &entry)
{
    FieldReader f(block.fields.data(), block.fields.size());
    // Fields arrive in a fixed order, and the flags decide whether the time and CRC words are
    // present. The attributes, time and host system are read only to move past them.
    const std::uint64_t flags = f.vint();
    DataSpec &data = entry.data;
    data.unpackedSize = f.vint();
    data.unknownSize = (flags & UnknownSize) != 0;
    f.vint(); // attributes
    if (flags & HasTime)
        f.u32();
    if (flags & HasCrc)
        data.crc = f.u32();
    const std::uint64_t compression = f.vint();
    f.vint(); // host system
    const std::uint64_t nameSize = f.vint();
    // At most 64 KiB of name is read. A longer stated size still fails below, after the read.
    entry.info.name = f.text(static_cast<std::size_t>(std::min<std::uint64_t>(nameSize, 1 << 16)));
    if (f.failed() || nameSize > (1 << 16) || data.unpackedSize > kUnpackedSizeLimit)
        return fail(Error::Format, "damaged file header");
    if (!parseExtra(block, entry))
        return false;

    // Example: compression 0x1580 means version 0, not solid, method 3, and window 128 KiB << 5 =
    // 4 MiB.
    const std::uint64_t version = compression & 0x3f;
    data.solid = (compression & 0x40) != 0;
    data.method = (compression >> 7) & 7;
    data.window = std::uint64_t{128 * 1024} << ((compression >> 10) & 0xf);
    data.start = block.dataStart;
    data.packedSize = block.dataSize;

    entry.info.isDirectory = (flags & Directory) != 0;
    entry.info.unpackedSize = data.unpackedSize;
    entry.info.isEncrypted = data.encryption.has_value();
    entry.info.isSolid = data.solid;
    // File copies are not links: extract() serves them from an earlier entry's data.
    entry.info.isLink = entry.redirection != 0 && entry.redirection != FileCopy;
    if (block.flags & (DataFromPreviousVolume | DataInNextVolume))
        return fail(Error::Unsupported, "multi-volume archives are not supported");
    // Stored entries (method 0) are accepted whatever version they state.
    if (version != 0 && data.method != 0)
        return fail(Error::Unsupported, "unsupported compression version");
    if (data.method > 5)
        return fail(Error::Unsupported, "unknown compression method");
    return true;
}

// The records of a file header's extra area: each its size, its type, then its fields.
bool Reader::parseExtra(const Block &block, Entry &entry)
{
    FieldReader x(block.extra.data(), block.extra.size());
    // Each record gets its own reader bounded to its size, so a record parsed short leaves its
    // rest skipped. A read past a record's end fails only that record's reader, which the check
    // below turns into an error.
    while (x.remaining() > 0 && !x.failed()) {
        const std::uint64_t size = x.vint();
        if (x.failed() || size == 0 || size > x.remaining())
            return fail(Error::Format, "damaged file header");
        FieldReader record(x.here(), static_cast<std::size_t>(size));
        x.skip(size);
        const std::uint64_t type = record.vint();
        if (!parseRecord(type, record, entry))
            return false;
        if (record.failed())
            return fail(Error::Format, "damaged file header");
    }
    return true;
}

bool Reader::parseRecord(std::uint64_t type, FieldReader &record, Entry &entry)
{
    switch (type) {
    case ExtraEncryption: {
        Encryption encryption;
        if (!readEncryption(record, true, encryption))
            return false;
        entry.data.encryption = encryption;
        break;
    }
    case ExtraHash:
        // Only hash type 0 is read; other types leave blake unset.
        if (record.vint() == 0) { // BLAKE2sp
            Blake2s::Digest digest{};
            record.bytes(digest.data(), digest.size());
            entry.data.blake = digest;
        }
        break;
    case ExtraVersion:
        // Older versions of a file keep their number in the name, as "name;3".
        record.vint(); // flags
        entry.info.name += ";" + std::to_string(record.vint());
        break;
    case ExtraRedirection: {
        entry.redirection = record.vint();
        record.vint(); // flags
        const std::uint64_t targetSize = record.vint();
        // The target is cut to the record's remaining bytes rather than failing on an oversized
        // length.
        entry.target = record.text(
            static_cast<std::size_t>(std::min<std::uint64_t>(targetSize, record.remaining())));
        break;
    }
    default:
        break; // times, owners, service data: nothing the extractor uses
    }
    return true;
}

bool Reader::start()
{
    std::array<std::uint8_t, 8> signature{};
    if (!m_file.readExact(signature.data(), signature.size()) || signature != kSignature)
        return fail(Error::Format, "not a RAR 5.0 archive");
    Block block;
    if (!readBlock(block))
        return false;
    // When headers are encrypted, an encryption header comes first. The main header after it is
    // read with the keys it yields.
    if (block.type == EncryptionHeader) {
        if (!parseEncryption(block) || !readBlock(block))
            return false;
    }
    if (block.type != MainHeader)
        return fail(Error::Format, "the main header is missing");
    FieldReader f(block.fields.data(), block.fields.size());
    const std::uint64_t flags = f.vint();
    if (f.failed())
        return fail(Error::Format, "damaged main header");
    if (flags & Volume)
        return fail(Error::Unsupported, "multi-volume archives are not supported");
    m_solidArchive = (flags & SolidArchive) != 0;
    return true;
}

bool Reader::next(EntryInfo &info)
{
    // An entry left unread is skipped first; in a solid archive that means unpacking it.
    if (m_entry && !m_entry->consumed && !skip())
        return false;
    m_entry.reset();
    while (!m_ended && error() == Error::None) {
        // An archive cut short exactly between two headers would otherwise look complete.
        if (m_position >= m_file.size())
            return fail(Error::Format, "the archive ends without its end header");
        Block block;
        if (!readBlock(block))
            return false;
        if (block.type == EndHeader) {
            m_ended = true;
            break;
        }
        if (block.type != FileHeader)
            continue; // service headers (comments, quick open data, ACLs) and unknown ones
        Entry entry;
        if (!parseFile(block, entry))
            return false;
        m_entry = std::move(entry);
        // Recorded so a later FileCopy entry can reuse this data by name.
        if (m_entry->redirection == 0 && !m_entry->info.isDirectory)
            m_earlier[m_entry->info.name] = m_entry->data;
        info = m_entry->info;
        return true;
    }
    return false;
}

// A file that starts a stream of its own never reaches back further than its own size, so a
// small file needs no more window than that, whatever dictionary size it states.
std::uint64_t windowFor(const DataSpec &data, bool solid)
{
    if (solid || data.unknownSize)
        return data.window;
    // Example: a non-solid 3000-byte file stating a 4 MiB dictionary gets bit_ceil(3000) = 4096
    // bytes. An empty file gets 1.
    return std::min(data.window, std::bit_ceil(std::max<std::uint64_t>(data.unpackedSize, 1)));
}

bool Reader::unpackData(const DataSpec &data, Sink *sink, const std::string &name)
{
    // Data nothing can verify is refused: without a checksum a wrong password or damage would
    // pass unnoticed. An encrypted entry's password check value at least tells the password.
    const bool hasData = data.packedSize > 0 || data.unpackedSize > 0 || data.unknownSize;
    if (sink && hasData && !data.crc && !data.blake
        && !(data.encryption && data.encryption->intactCheck()))
        return fail(Error::Format, "no checksum to verify " + name + " with");

    std::optional<AesCbc> cipher;
    const Keys *keys = nullptr;
    if (data.encryption) {
        keys = keysFor(*data.encryption);
        if (!keys)
            return false;
        cipher.emplace(AesCbc::Direction::Decrypt, keys->key, data.encryption->iv);
        if (!cipher->valid())
            return fail(Error::Format, "cannot set up decryption");
        // CBC decrypts only whole blocks, so a packed size that is not a multiple of the block
        // size cannot be valid.
        if (data.packedSize % AesCbc::kBlock != 0)
            return fail(Error::Format, "damaged encrypted data: " + name);
    }
    EntryStream stream(m_file, data.start, data.packedSize, cipher ? &*cipher : nullptr);
    // With an unknown size the output may run up to kUnpackedSizeLimit. Otherwise CheckingSink
    // refuses anything past unpackedSize.
    const std::uint64_t limit = data.unknownSize ? kUnpackedSizeLimit : data.unpackedSize;
    // BLAKE2sp is computed only when a sink exists whose output it can verify.
    CheckingSink checking(sink, limit, data.blake.has_value() && sink);

    if (data.method == 0) {
        std::array<std::uint8_t, 64 * 1024> buffer{};
        std::uint64_t left = limit;
        // A stored entry is copied in 64 KiB pieces. If the archive stops early, the loop ends on
        // a zero read and the size check below reports the shortfall.
        while (left > 0) {
            const std::ptrdiff_t got = stream.read(buffer.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
            if (got < 0)
                return fail(Error::Open, "cannot read the archive");
            if (got == 0)
                break;
            if (!checking.write(buffer.data(), static_cast<std::size_t>(got)))
                return fail(Error::Write, "cannot write " + name);
            left -= static_cast<std::uint64_t>(got);
        }
    } else {
        // The dictionary carries over between files only when both the entry and the archive are
        // marked solid.
        const bool solid = data.solid && m_solidArchive;
        switch (m_unpacker.unpack(stream, checking, windowFor(data, solid), solid)) {
        case Unpacker::Result::Ok:
            break;
        case Unpacker::Result::Write:
            // A write refused by overrun means the data decoded to more than its stated size.
            if (checking.overrun())
                return fail(Error::Format, "damaged compressed data: " + name);
            return fail(Error::Write, "cannot write " + name);
        case Unpacker::Result::Input:
            if (stream.truncated())
                return fail(Error::Format, "the archive ends inside " + name);
            return fail(data.encryption ? Error::Checksum : Error::Format,
                        "damaged compressed data: " + name);
        case Unpacker::Result::Format:
            return fail(Error::Format, "damaged compressed data: " + name);
        }
    }
    // With no sink (a solid skip), the data only fed the dictionary, so nothing is verified.
    if (!sink)
        return true;
    if (!data.unknownSize && checking.count() != data.unpackedSize)
        return fail(Error::Format, "damaged data, wrong size: " + name);
    if (data.crc) {
        std::uint32_t crc = checking.crc();
        // With UseMac the stored values are MACs keyed with hashKey. The computed checksum is put
        // through the same MAC before comparing.
        if (keys && data.encryption->useMac)
            crc = macCrc32(*keys, crc);
        if (crc != *data.crc)
            return fail(Error::Checksum, "checksum mismatch: " + name);
    }
    if (data.blake) {
        Blake2s::Digest digest = checking.blake();
        if (keys && data.encryption->useMac)
            digest = macHash(*keys, digest);
        if (digest != *data.blake)
            return fail(Error::Checksum, "checksum mismatch: " + name);
    }
    return true;
}

bool Reader::extract(Sink &sink)
{
    if (!m_entry || m_entry->consumed || error() != Error::None)
        return fail(Error::Format, "no entry to extract");
    // Marked consumed before any work, so next() does not try to skip an entry whose extraction
    // failed.
    m_entry->consumed = true;
    const Entry &entry = *m_entry;
    if (entry.info.isDirectory || entry.info.isLink)
        return true;
    if (entry.redirection == FileCopy) {
        // A second copy of identical content: the data is that of the named earlier file.
        const auto source = m_earlier.find(entry.target);
        if (source == m_earlier.end())
            return fail(Error::Format, "copy of a missing file: " + entry.info.name);
        // A compressed file inside a solid stream cannot be decoded on its own, since it depends
        // on the dictionary state at its position.
        if (source->second.solid && source->second.method != 0)
            return fail(Error::Unsupported, "copy of a file in a solid stream: " + entry.info.name);
        return unpackData(source->second, &sink, entry.info.name);
    }
    return unpackData(entry.data, &sink, entry.info.name);
}

bool Reader::skip()
{
    if (!m_entry || m_entry->consumed)
        return error() == Error::None;
    m_entry->consumed = true;
    const DataSpec &data = m_entry->data;
    // In a solid archive the dictionary must see every compressed file.
    if (m_solidArchive && data.method != 0 && m_entry->redirection == 0
        && !m_entry->info.isDirectory)
        return unpackData(data, nullptr, m_entry->info.name);
    // Otherwise the data is never read. readBlock already moved m_position past it, so next()
    // continues from the following header.
    return true;
}

} // namespace

std::unique_ptr<ArchiveReader> openReader(const std::string &path, const std::string &password,
                                          Error &error, std::string &errorText)
{
    FileInput file;
    if (!file.open(path)) {
        error = Error::Open;
        errorText = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto reader = std::make_unique<Reader>(std::move(file), password);
    const bool started = reader->start();
    return handOver(std::move(reader), started, error, errorText);
}

} // namespace tv::rar::rar5
