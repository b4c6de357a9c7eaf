/*
 * Loads the RAR fixture manifest, reads archives end to end into hashes, and builds small
 * stored-only RAR 1.5 to 2.9 archives by hand. rar4Fixtures keeps only manifest entries whose file
 * opens and starts with the seven-byte RAR 1.5 to 2.9 signature, so RAR 5 archives in the same
 * folder drop out. readArchive opens through openRar4, walks entries with next, skips directories
 * and links, and extracts every other entry into a HashSink. It stops at the first failed skip or
 * extract and reports the reader's final error. storedRar4Archive lays out the signature, a main
 * block, then a file block followed by raw data for each file, and an optional end block; block
 * writes each header with its CRC16.
 */
#include "tests/rar/rar4_test_support.h"

#include "rar/crc32.h"
#include "rar/rar4/block_header.h"
#include "rar/rar4/rar4_reader.h"
#include "tests/rar/hash_sink.h"
#include "tests/support/support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tv::test {

namespace {

bool hasRar4Signature(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened, or is shorter than seven bytes, fails the comparison.
    return file.open(QIODevice::ReadOnly) && file.read(7) == QByteArray("Rar!\x1a\x07\x00", 7);
}

} // namespace

QString rarFixturesDir()
{
    return fixturesDir() + "/rar";
}

std::vector<FixtureArchive> rar4Fixtures()
{
    QFile file(rarFixturesDir() + "/manifest.json");
    // A missing manifest gives an empty list, so callers see no archives rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<FixtureArchive> result;
    const QJsonArray archives = QJsonDocument::fromJson(file.readAll())["archives"].toArray();
    for (const QJsonValue &value : archives) {
        const QJsonObject entry = value.toObject();
        FixtureArchive archive;
        archive.archive = entry["archive"].toString().toStdString();
        if (!hasRar4Signature(rarFixturesDir() + "/" + QString::fromStdString(archive.archive)))
            continue;
        archive.password = entry["password"].toString().toStdString();
        for (const QJsonValue &f : entry["files"].toArray())
            archive.files.push_back({f["name"].toString().toStdString(),
                                     static_cast<std::uint64_t>(f["size"].toDouble()),
                                     f["sha256"].toString().toStdString()});
        result.push_back(std::move(archive));
    }
    return result;
}

ReadResult readArchive(const std::string &path, const std::string &password)
{
    ReadResult result;
    // When opening fails, result already holds openRar4's error and text, and files stays empty.
    auto reader = rar::openRar4(path, password, result.error, result.errorText);
    if (!reader)
        return result;
    rar::EntryInfo info;
    while (reader->next(info)) {
        // Directories and links carry no data to hash, so they are passed over with skip instead.
        if (info.isDirectory || info.isLink) {
            if (!reader->skip())
                break;
            continue;
        }
        HashSink sink;
        if (!reader->extract(sink))
            break;
        result.files.push_back({info.name, sink.size(), sink.sha256().toHex().toStdString()});
    }
    // Files extracted before a failure stay in result.files; the damage tests count on that, and
    // on a clean end giving None here.
    result.error = reader->error();
    result.errorText = reader->errorText();
    return result;
}

namespace {

void putLe(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A block: CRC16 (the low half of the CRC32 from the type on), type, flags, size, fields.
std::vector<std::uint8_t> block(std::uint8_t type, std::uint16_t flags,
                                const std::vector<std::uint8_t> &fields)
{
    std::vector<std::uint8_t> body;
    body.push_back(type);
    putLe(body, flags, 2);
    // The size counts the fixed prefix as well as the fields; the file data written after a file
    // block is not included.
    putLe(body, static_cast<std::uint32_t>(rar::kPrefixSize + fields.size()), 2);
    body.insert(body.end(), fields.begin(), fields.end());
    std::vector<std::uint8_t> out;
    // The CRC is taken over the body alone, from the type on, so the two CRC bytes themselves are
    // not covered.
    putLe(out, rar::crc32(0, body.data(), body.size()) & 0xffff, 2);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

std::vector<std::uint8_t> storedRar4Archive(const std::vector<StoredFile> &files,
                                            std::uint8_t unpVersion, std::uint16_t fileFlags,
                                            bool withEnd)
{
    std::vector<std::uint8_t> out = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
    auto append = [&out](const std::vector<std::uint8_t> &bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append(block(rar::kMainBlock, 0, std::vector<std::uint8_t>(6, 0)));
    for (const StoredFile &file : files) {
        const auto *data = reinterpret_cast<const std::uint8_t *>(file.content.data());
        std::vector<std::uint8_t> fields;
        // Packed and unpacked sizes match because method 0x30 keeps the data unchanged.
        putLe(fields, static_cast<std::uint32_t>(file.content.size()), 4); // packed
        putLe(fields, static_cast<std::uint32_t>(file.content.size()), 4); // unpacked
        fields.push_back(2);                                                // host: Windows
        putLe(fields, rar::crc32(0, data, file.content.size()), 4);
        putLe(fields, 0x5a210000, 4); // DOS time
        fields.push_back(unpVersion);
        fields.push_back(0x30); // stored
        putLe(fields, static_cast<std::uint32_t>(file.name.size()), 2);
        putLe(fields, 0x20, 4); // attributes
        fields.insert(fields.end(), file.name.begin(), file.name.end());
        if (fileFlags & rar::FileFlag::ExtendedTime)
            putLe(fields, 0, 2); // no extended times after all
        // The content goes in raw right after its header, so the packed size above is exactly its
        // length.
        append(block(rar::kFileBlock, rar::kLongBlock | fileFlags, fields));
        out.insert(out.end(), data, data + file.content.size());
    }
    if (withEnd)
        append(block(rar::kEndBlock, 0x4000, {}));
    return out;
}

} // namespace tv::test
