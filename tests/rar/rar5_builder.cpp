/*
 * Builds RAR5 archives byte by byte. rar5Archive writes the signature, a main header with the
 * solid flag, each file through fileEntry, and the end header when withEnd. fileEntry takes the
 * stream, or else plain, as the entry's data. It lets encrypt pad and cipher that data in place
 * and build the encryption record, then collects extra records with appendRecord before
 * frameHeader frames the header with the final data size.
 */
#include "tests/rar/rar5_builder.h"

#include "rar/aes_cbc.h"
#include "rar/crc32.h"
#include "rar/rar5/crypto.h"
#include "rar/rar5/fields.h"
#include "rar/rar5/format.h"

namespace tv::test {

using namespace rar::rar5;

namespace {

void appendRecord(std::vector<std::uint8_t> &extra, const std::vector<std::uint8_t> &record)
{
    // A record is its length as a vint followed by its bytes.
    putVint(extra, record.size());
    extra.insert(extra.end(), record.begin(), record.end());
}

// Encrypts data in place (zero-padded to the AES block) and returns the encryption record.
std::vector<std::uint8_t> encrypt(const Rar5File::Encryption &encryption,
                                  std::vector<std::uint8_t> &data)
{
    Salt salt{};
    salt.fill(encryption.saltByte);
    Iv iv{};
    iv.fill(0x5a);
    const Keys keys = encryption.derive
                          ? deriveKeys(encryption.password, salt, encryption.log2Iterations)
                          : Keys{};
    // Zero-pads up to a multiple of 16 even when derive is false and the data stays plain: 17
    // bytes become 32, 16 stay 16 and 0 stay 0.
    data.resize((data.size() + 15) & ~std::size_t{15}, 0);
    if (encryption.derive) {
        rar::AesCbc cipher(rar::AesCbc::Direction::Encrypt, keys.key, iv);
        cipher.update(data.data(), data.data(), data.size());
    }
    // Without a derived key there is no check value, so neither the flag nor the check bytes are
    // written.
    const bool check = encryption.check && encryption.derive;

    std::vector<std::uint8_t> record;
    putVint(record, ExtraEncryption);
    putVint(record, 0); // AES-256
    putVint(record, check ? std::uint64_t{HasCheck} : 0);
    // The iteration count goes in as one byte. It is followed by the 16-byte salt, the IV and,
    // with the check flag, the check value and its checksum.
    record.push_back(static_cast<std::uint8_t>(encryption.log2Iterations));
    record.insert(record.end(), salt.begin(), salt.end());
    record.insert(record.end(), iv.begin(), iv.end());
    if (check) {
        record.insert(record.end(), keys.check.begin(), keys.check.end());
        const auto sum = checkSum(keys.check);
        record.insert(record.end(), sum.begin(), sum.end());
    }
    return record;
}

std::vector<std::uint8_t> fileEntry(const Rar5File &file)
{
    std::vector<std::uint8_t> fields;
    // The stored CRC is of plain, so with a stream it is checked against the unpacked content.
    putVint(fields, (file.crc ? std::uint64_t{HasCrc} : 0)
                        | (file.unknownSize ? std::uint64_t{UnknownSize} : 0));
    putVint(fields, file.plain.size());
    putVint(fields, 0x20); // attributes
    if (file.crc)
        putU32(fields, rar::crc32(0, file.plain.data(), file.plain.size()));
    putVint(fields, file.compression);
    putVint(fields, 0); // host: Windows
    putVint(fields, file.name.size());
    fields.insert(fields.end(), file.name.begin(), file.name.end());

    std::vector<std::uint8_t> extra;
    std::optional<std::vector<std::uint8_t>> data;
    // A file copy has no data, so it never gets an encryption record and frameHeader gets no data
    // size.
    if (file.copyOf.empty())
        data = file.stream.value_or(file.plain);
    if (file.encryption && data)
        appendRecord(extra, encrypt(*file.encryption, *data));
    if (!file.copyOf.empty()) {
        std::vector<std::uint8_t> record;
        putVint(record, ExtraRedirection);
        putVint(record, FileCopy);
        putVint(record, 0); // flags
        putVint(record, file.copyOf.size());
        record.insert(record.end(), file.copyOf.begin(), file.copyOf.end());
        appendRecord(extra, record);
    }
    std::vector<std::uint8_t> out =
        frameHeader(FileHeader, fields, extra,
                    data ? std::optional<std::uint64_t>(data->size()) : std::nullopt);
    if (data)
        out.insert(out.end(), data->begin(), data->end());
    return out;
}

} // namespace

std::uint64_t rar5Compression(std::uint64_t method, std::uint64_t dictionaryBits, bool solid)
{
    // The method starts at bit 7, the dictionary bits at bit 10, and solid is 0x40. Method 3 with
    // 0 bits gives 0x180; method 1 with 2 bits, solid, gives 0x80 | 0x800 | 0x40 = 0x8C0.
    return (method << 7) | (dictionaryBits << 10) | (solid ? 0x40 : 0);
}

std::vector<std::uint8_t> rar5Archive(const std::vector<Rar5File> &files, bool solid,
                                      bool withEnd)
{
    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    auto append = [&out](const std::vector<std::uint8_t> &bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    std::vector<std::uint8_t> mainFields;
    putVint(mainFields, solid ? std::uint64_t{SolidArchive} : 0);
    append(frameHeader(MainHeader, mainFields, {}, std::nullopt));
    for (const Rar5File &file : files)
        append(fileEntry(file));
    if (withEnd)
        append(frameHeader(EndHeader, {0}, {}, std::nullopt));
    return out;
}

} // namespace tv::test
