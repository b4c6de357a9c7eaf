/*
 * Finds the RAR 1.5 to 2.9 fixtures listed in manifest.json and reads such archives through
 * openRar4. rar4Fixtures keeps only listed archives whose file begins with the 7-byte signature,
 * along with their password and each file's expected name, size and SHA-256. readArchive walks the
 * entries and passes over folders and links. It streams each file into a HashSink that counts and
 * hashes the bytes, and stops at the first failed skip or extract.
 */
#include "tests/rar4/rar4_test_support.h"

#include "platform/rar/rar4/rar4_reader.h"
#include "tests/support/support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tv::test {

namespace {

class HashSink final : public rar::Sink
{
public:
    bool write(const std::uint8_t *data, std::size_t size) override
    {
        m_hash.addData(QByteArrayView(reinterpret_cast<const char *>(data),
                                      static_cast<qsizetype>(size)));
        m_size += size;
        // Never refuses data, so a failed extract comes from the reader, not the sink.
        return true;
    }
    std::uint64_t size() const { return m_size; }
    std::string hex() const { return m_hash.result().toHex().toStdString(); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    std::uint64_t m_size = 0;
};

bool hasRar4Signature(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file counts as having no signature, so its manifest entry is
    // dropped.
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
    auto reader = rar::openRar4(path, password, result.error, result.errorText);
    if (!reader)
        return result;
    rar::EntryInfo info;
    while (reader->next(info)) {
        if (info.isDirectory || info.isLink) {
            if (!reader->skip())
                break;
            continue;
        }
        HashSink sink;
        if (!reader->extract(sink))
            break;
        result.files.push_back({info.name, sink.size(), sink.hex()});
    }
    // Read after the loop, so a failed extract or skip reports the reader's own error. A failed
    // open returns earlier, keeping what openRar4 wrote into result.
    result.error = reader->error();
    result.errorText = reader->errorText();
    return result;
}

} // namespace tv::test
