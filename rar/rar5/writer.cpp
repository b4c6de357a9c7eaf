/*
 * Writes a password-protected RAR5 archive of uncompressed files. It writes the signature and a
 * plain encryption header with the salt and password check value, then an encrypted main header,
 * one encrypted file header plus AES-CBC encrypted data per file, and an encrypted end header. The
 * keys are derived once from the password and a random salt, and each header and each file's data
 * gets its own random IV. Each file is read twice: measure() supplies the size and CRC32 for the
 * header, and copyData() re-reads the file and confirms the CRC. Everything goes to a temporary
 * file that becomes the archive only on commit().
 */
#include "rar/rar5/writer.h"

#include "rar/aes_cbc.h"
#include "rar/crc32.h"
#include "rar/file_input.h"
#include "rar/file_output.h"
#include "rar/rar5/crypto.h"
#include "rar/rar5/fields.h"
#include "rar/rar5/format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tv::rar::rar5 {

namespace {

constexpr std::size_t kChunk = 256 * 1024; // a multiple of the AES block

// The archive under a temporary name beside its final one; removed unless committed.
class OutputFile
{
public:
    explicit OutputFile(const std::string &target) : m_target(target)
    {
        const std::filesystem::path path(target);
        // Placing the temporary name in the target's directory lets rename() replace the target
        // within one filesystem.
        std::string pattern =
            (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
        m_file = FileOutput(::mkstemp(pattern.data()));
        // m_temp is set only for a file that was created, so the destructor never unlinks anything
        // else.
        if (m_file.isOpen())
            m_temp = pattern;
    }
    ~OutputFile()
    {
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool valid() const { return m_file.isOpen(); }
    const std::string &target() const { return m_target; }
    bool write(const std::uint8_t *data, std::size_t size) { return m_file.write(data, size); }
    bool write(const std::vector<std::uint8_t> &bytes) { return write(bytes.data(), bytes.size()); }

    // Makes the archive visible under its own name.
    bool commit()
    {
        // mkstemp creates the file readable only by its owner, so the mode is widened first. fsync
        // comes before the rename, so the final name appears only with the data on disk.
        if (::fchmod(m_file.fd(), 0644) != 0 || ::fsync(m_file.fd()) != 0 || !m_file.close()
            || ::rename(m_temp.c_str(), m_target.c_str()) != 0)
            return false;
        // Clearing m_temp keeps the destructor from removing the committed archive, and any failed
        // step above leaves it set.
        m_temp.clear();
        return true;
    }

private:
    std::string m_target;
    std::string m_temp;
    FileOutput m_file;
};

Iv freshIv()
{
    Iv iv{};
    randomBytes(iv.data(), iv.size());
    return iv;
}

// An encrypted header: a fresh IV, then the header zero-padded to whole AES blocks.
std::vector<std::uint8_t> encryptHeader(std::vector<std::uint8_t> header, const Keys &keys)
{
    const Iv iv = freshIv();
    // Example: a 37-byte header is padded to 48 bytes. The IV is written in the clear in front of
    // the encrypted bytes.
    header.resize((header.size() + 15) & ~std::size_t{15}, 0);
    AesCbc cipher(AesCbc::Direction::Encrypt, keys.key, iv);
    std::vector<std::uint8_t> out(iv.begin(), iv.end());
    if (!cipher.update(header.data(), header.data(), header.size()))
        return {};
    out.insert(out.end(), header.begin(), header.end());
    return out;
}

std::vector<std::uint8_t> checkField(const Keys &keys)
{
    // The check value followed by its checksum.
    std::vector<std::uint8_t> out(keys.check.begin(), keys.check.end());
    const auto sum = checkSum(keys.check);
    out.insert(out.end(), sum.begin(), sum.end());
    return out;
}

// CRC32 and size of a file, read once before it is written.
bool measure(const std::string &path, std::uint32_t &crc, std::uint64_t &size)
{
    FileInput input;
    if (!input.open(path))
        return false;
    std::vector<std::uint8_t> buffer(kChunk);
    Crc32 sum;
    size = 0;
    while (const std::size_t got = input.read(buffer.data(), buffer.size())) {
        sum.update(buffer.data(), got);
        size += got;
    }
    crc = sum.value();
    // A short read, or a size that differs from what the input reports, fails the measurement.
    return !input.failed() && size == input.size();
}

// The encryption parameters as the encryption header holds them, and as a file's encryption
// record does with the file's IV: AES-256, with a password check value.
std::vector<std::uint8_t> encryptionFields(int log2Iterations, const Salt &salt, const Iv *iv,
                                           const std::vector<std::uint8_t> &check)
{
    std::vector<std::uint8_t> fields;
    putVint(fields, 0);        // encryption version: AES-256
    putVint(fields, HasCheck); // flags: check value, plain checksums
    fields.push_back(static_cast<std::uint8_t>(log2Iterations));
    fields.insert(fields.end(), salt.begin(), salt.end());
    // A null iv gives the archive-wide form used in the encryption header, and a file's record
    // adds that file's IV.
    if (iv)
        fields.insert(fields.end(), iv->begin(), iv->end());
    fields.insert(fields.end(), check.begin(), check.end());
    return fields;
}

// A stored file's header, to be encrypted: its size, CRC32, name and encryption record.
std::vector<std::uint8_t> fileHeader(const std::string &name, std::uint64_t size,
                                     std::uint32_t crc, const std::vector<std::uint8_t> &record)
{
    std::vector<std::uint8_t> fields;
    putVint(fields, HasCrc);
    putVint(fields, size);
    putVint(fields, 0x20); // attributes: Windows "archive"
    putU32(fields, crc);
    putVint(fields, 0);    // stored, compression version 0
    putVint(fields, 0);    // host system: Windows
    putVint(fields, name.size());
    fields.insert(fields.end(), name.begin(), name.end());

    std::vector<std::uint8_t> typed;
    // The extra area holds one record: its size, then its type, then its body.
    putVint(typed, ExtraEncryption);
    typed.insert(typed.end(), record.begin(), record.end());
    std::vector<std::uint8_t> extra;
    putVint(extra, typed.size());
    extra.insert(extra.end(), typed.begin(), typed.end());
    // Matches copyData's padding: a 1000-byte file occupies 1008 bytes.
    const std::uint64_t packed = (size + 15) & ~std::uint64_t{15};
    return frameHeader(FileHeader, fields, extra, packed);
}

// Copies a file's size bytes into the archive, encrypted and zero-padded; its CRC is checked
// again on the way, so a file changed since it was measured is not stored.
Result<void> copyData(const WriterFile &file, std::uint64_t size, std::uint32_t crc,
                      const Keys &keys, const Iv &iv, OutputFile &out)
{
    FileInput input;
    if (!input.open(file.path))
        return failure("cannot read " + file.path);
    std::vector<std::uint8_t> buffer(kChunk);
    // One cipher spans all chunks, so the CBC chain continues across them.
    AesCbc cipher(AesCbc::Direction::Encrypt, keys.key, iv);
    Crc32 again;
    std::uint64_t left = size;
    while (left > 0) {
        const std::size_t want
            = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
        if (!input.readExact(buffer.data(), want))
            return failure("cannot read " + file.path);
        again.update(buffer.data(), want);
        // Since kChunk is a multiple of 16, only the last, short chunk needs padding. For example,
        // 262150 bytes is a full chunk plus 6 bytes padded to 16, for 262160 in total.
        const std::size_t padded = (want + 15) & ~std::size_t{15};
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(want),
                  buffer.begin() + static_cast<std::ptrdiff_t>(padded), 0);
        if (!cipher.update(buffer.data(), buffer.data(), padded)
            || !out.write(buffer.data(), padded))
            return failure("cannot write " + out.target() + ": " + std::strerror(errno));
        left -= want;
    }
    // The data has already been written by this point, but returning failure leaves the archive
    // uncommitted, so the temporary file is removed.
    if (again.value() != crc)
        return failure(file.path + " changed while it was being stored");
    return {};
}

} // namespace

Result<void> writeArchive(const std::string &archive, const std::vector<WriterFile> &files,
                          const std::string &password, const WriterOptions &options)
{
    // The archive is always encrypted, so a password is required.
    if (password.empty())
        return failure("a password is needed");
    OutputFile out(archive);
    if (!out.valid())
        return failure("cannot create " + archive + ": " + std::strerror(errno));
    auto writeFailed = [&] {
        return failure("cannot write " + archive + ": " + std::strerror(errno));
    };

    Salt salt{};
    if (!randomBytes(salt.data(), salt.size()))
        return failure("no random numbers for the salt");
    const Keys keys = deriveKeys(password, salt, options.log2Iterations);
    const std::vector<std::uint8_t> check = checkField(keys);
    // The encryption header stays plain because a reader needs its salt and iteration count to
    // derive the keys before it can read anything else.
    if (!out.write(kSignature.data(), kSignature.size())
        || !out.write(frameHeader(EncryptionHeader,
                                  encryptionFields(options.log2Iterations, salt, nullptr, check),
                                  {}, std::nullopt)))
        return writeFailed();

    std::vector<std::uint8_t> fields;
    putVint(fields, 0); // archive flags
    if (!out.write(encryptHeader(frameHeader(MainHeader, fields, {}, std::nullopt), keys)))
        return writeFailed();

    for (const WriterFile &file : files) {
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        // On this or any later early return, OutputFile's destructor removes the partial archive.
        if (!measure(file.path, crc, size))
            return failure("cannot read " + file.path);
        // Each file's data gets its own IV, which is stored in its encryption record.
        const Iv iv = freshIv();
        const std::vector<std::uint8_t> record
            = encryptionFields(options.log2Iterations, salt, &iv, check);
        if (!out.write(encryptHeader(fileHeader(file.name, size, crc, record), keys)))
            return writeFailed();
        if (Result<void> copied = copyData(file, size, crc, keys, iv, out); !copied)
            return copied;
    }

    fields.clear();
    putVint(fields, 0); // end of archive flags: last volume
    if (!out.write(encryptHeader(frameHeader(EndHeader, fields, {}, std::nullopt), keys)))
        return writeFailed();
    // The archive appears under its own name only after every header and file has been written.
    if (!out.commit())
        return writeFailed();
    return {};
}

} // namespace tv::rar::rar5
