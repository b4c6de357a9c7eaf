/*
 * Encodes a file into a container and decodes it back. A container holds the plain bytes XORed
 * with a key stream, then the key block, then a trailer. The key block's first byte is its own
 * length. The trailer's leading text is scrambled with the same stream, and its last bytes are the
 * big-endian length fields n + K and L. decode checks every length, the key and the trailer's
 * marker before it writes anything; encode picks a random key, builds the trailer and writes the
 * three parts in that order, both streaming the data through copyScrambled.
 */
#include "player/content/crypt_file.h"

#include "platform/private_file.h"
#include "platform/settings.h"
#include "platform/wait.h"
#include "player/content/key_stream.h"
#include "player/content/output_file.h"
#include "player/content/trailer.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace tv::content {

namespace {

// Both caps keep the stored lengths below the top bit of their fields: four bytes for L, two for n
// + K.
constexpr qint64 kMaxPlainLength = Q_INT64_C(0x7FFFFFFF); // L below 2^31
constexpr qint64 kMaxTailLength = 0x7FFF;                 // n + K below 2^15

// A container is made to be served: readable by everyone, writable by its owner. A decoded
// copy is for its owner alone.
constexpr QFile::Permissions kContainerPermissions = QFile::ReadOwner | QFile::WriteOwner
    | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

// Removes leading and trailing blanks (spaces), as the paths are given.
QString trimBlanks(const QString &path)
{
    // Only the space character is removed; tabs and other whitespace, which QString::trimmed would
    // drop, stay part of the path.
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path.at(begin) == u' ')
        ++begin;
    while (end > begin && path.at(end - 1) == u' ')
        --end;
    return path.mid(begin, end - begin);
}

quint64 readBigEndian(const uchar *bytes, int count)
{
    quint64 value = 0;
    // Most significant byte first: the bytes 01 02 with count 2 give 0x0102 = 258.
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void writeBigEndian(char *out, quint64 value, int count)
{
    // Fills from the last byte back, so 258 with count 2 gives 01 02; bits beyond count bytes are
    // dropped.
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
}

// Reads count bytes at offset; an empty result when the file holds fewer.
QByteArray readAt(QFile &file, qint64 offset, qint64 count)
{
    if (!file.seek(offset))
        return {};
    QByteArray bytes = file.read(count);
    // A short read also gives an empty array, which every caller treats as a failed read.
    return bytes.size() == count ? bytes : QByteArray();
}

// Copies count bytes from the current position of source to out, scrambled chunk by chunk
// (the key stream restarting for each), letting pending events run before each chunk. Reads
// and writes go in batches of several chunks: fewer, larger transfers.
CryptResult copyScrambled(QFile &source, OutputFile &out, qint64 count, const KeyStream &keys)
{
    constexpr qint64 kBatch = 8 * kChunkSize;
    // One batch at most; for count 0 the buffer is empty and the loop never runs.
    QByteArray buffer(std::min(count, kBatch), Qt::Uninitialized);
    for (qint64 left = count; left > 0;) {
        const qint64 size = std::min<qint64>(left, kBatch);
        // Each chunk is XORed from the start of the key stream, so the cycle restarts at every
        // kChunkSize boundary; encode and decode both go through here, so their chunking matches.
        for (qint64 at = 0; at < size; at += kChunkSize) {
            tv::wait::doEvents();
            const qint64 chunk = std::min<qint64>(size - at, kChunkSize);
            if (source.read(buffer.data() + at, chunk) != chunk)
                return CryptResult::ReadFailed;
            keys.xorBlock(buffer.data() + at, chunk);
        }
        if (!out.write(buffer.constData(), size))
            return CryptResult::WriteFailed;
        left -= size;
    }
    return CryptResult::Done;
}

CryptResult openSource(QFile &source)
{
    if (!QFileInfo::exists(source.fileName()))
        return CryptResult::SourceMissing;
    return source.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? CryptResult::Done
                                                                    : CryptResult::ReadFailed;
}

CryptResult decode(const QString &plainPath, const QString &cipherPath)
{
    QFile source(cipherPath);
    if (const CryptResult opened = openSource(source); opened != CryptResult::Done)
        return opened;
    const qint64 fileLength = source.size();
    if (fileLength < kLengthFieldsSize)
        return CryptResult::LengthMismatch;

    const QByteArray tail = readAt(source, fileLength - kLengthFieldsSize, kLengthFieldsSize);
    if (tail.isEmpty())
        return CryptResult::ReadFailed;
    const auto *fields = reinterpret_cast<const uchar *>(tail.constData());
    // The length fields must account for the file exactly: L = 1000 with n + K = 300 needs a
    // 1300-byte file.
    const qint64 tailLength = qint64(readBigEndian(fields, 2));  // n + K
    const qint64 plainLength = qint64(readBigEndian(fields + 2, 4)); // L
    if (tailLength > kMaxTailLength || plainLength > kMaxPlainLength
        || plainLength + tailLength != fileLength)
        return CryptResult::LengthMismatch;

    // The key block's first byte is its length.
    if (plainLength >= fileLength)
        return CryptResult::BadKeyLength;
    const QByteArray keyLengthByte = readAt(source, plainLength, 1);
    if (keyLengthByte.isEmpty())
        return CryptResult::ReadFailed;
    const qint64 keyLength = uchar(keyLengthByte[0]);
    // A block of at least 2 bytes leaves at least one key byte to combine with the first, and the
    // whole block must lie inside the file.
    if (keyLength < 2 || plainLength + keyLength > fileLength)
        return CryptResult::BadKeyLength;
    const QByteArray keyBlock = readAt(source, plainLength, keyLength);
    if (keyBlock.isEmpty())
        return CryptResult::ReadFailed;
    const KeyStream keys(keyBlock);

    // The trailer is whatever follows the key block: n + K = 300 with a 150-byte key gives n =
    // 150.
    const qint64 trailerLength = tailLength - keyLength; // n
    if (trailerLength < kTrailerFixedSize)
        return CryptResult::LengthMismatch;
    // The length fields are left off the text read; only its first n minus the fixed size is
    // unscrambled before the marker check.
    QByteArray trailerText =
        readAt(source, fileLength - trailerLength, trailerLength - kLengthFieldsSize);
    if (trailerText.isEmpty())
        return CryptResult::ReadFailed;
    keys.xorBlock(trailerText.data(), trailerLength - kTrailerFixedSize);
    if (!hasMarker(trailerText))
        return CryptResult::BadMarker;

    // The checks above moved the read position; the plain data starts at offset 0.
    if (!source.seek(0))
        return CryptResult::ReadFailed;
    OutputFile out(plainPath, kPrivateFilePermissions);
    if (!out.open())
        return CryptResult::WriteFailed;
    if (const CryptResult copied = copyScrambled(source, out, plainLength, keys);
        copied != CryptResult::Done)
        return copied;
    return out.commit() ? CryptResult::Done : CryptResult::WriteFailed;
}

CryptResult encode(const QString &plainPath, const QString &cipherPath, const QString &keyText)
{
    QFile source(plainPath);
    if (const CryptResult opened = openSource(source); opened != CryptResult::Done)
        return opened;
    const qint64 plainLength = source.size();
    // Checked before the output is opened, so a file that is too large leaves cipherPath
    // untouched.
    if (plainLength > kMaxPlainLength)
        return CryptResult::TooLarge;

    // Each container gets its own securely seeded generator for its key block and its trailer.
    QRandomGenerator rng = QRandomGenerator::securelySeeded();
    const KeyStream keys = KeyStream::random(rng);
    const qint64 keyLength = keys.keyBlock().size();
    QByteArray trailer = makeTrailer(keyText, plainPath, rng);
    const qint64 trailerLength = trailer.size();
    if (trailerLength + keyLength > kMaxTailLength)
        return CryptResult::TooLarge;
    // The trailer is scrambled first, then its length fields are written over its last bytes in
    // plain, where decode reads them unscrambled.
    keys.xorBlock(trailer.data(), trailerLength - kTrailerFixedSize);
    char *lengthFields = trailer.data() + trailerLength - kLengthFieldsSize;
    // n + K counts the trailer and the key block together: a 150-byte trailer and a 120-byte key
    // give 270.
    writeBigEndian(lengthFields, quint64(trailerLength + keyLength), 2);
    writeBigEndian(lengthFields + 2, quint64(plainLength), 4);

    OutputFile out(cipherPath, kContainerPermissions);
    if (!out.open())
        return CryptResult::WriteFailed;
    if (const CryptResult copied = copyScrambled(source, out, plainLength, keys);
        copied != CryptResult::Done)
        return copied;
    // The key block and trailer follow the scrambled data, the order in which decode finds them
    // from the file's end.
    if (!out.write(keys.keyBlock().constData(), keyLength)
        || !out.write(trailer.constData(), trailerLength) || !out.commit())
        return CryptResult::WriteFailed;
    return CryptResult::Done;
}

} // namespace

QString describe(CryptResult result)
{
    switch (result) {
    case CryptResult::Done:
        return QStringLiteral("done");
    case CryptResult::SourceMissing:
        return QStringLiteral("file not found");
    case CryptResult::LengthMismatch:
        return QStringLiteral("not a container: its length fields disagree with its size");
    case CryptResult::BadKeyLength:
        return QStringLiteral("not a container: bad key length");
    case CryptResult::BadMarker:
        return QStringLiteral("not a container: the format marker is wrong");
    case CryptResult::TooLarge:
        return QStringLiteral("too large for the container's length fields");
    case CryptResult::ReadFailed:
        return QStringLiteral("read failed");
    case CryptResult::WriteFailed:
        return QStringLiteral("write failed");
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

CryptResult cryptFile(const QString &plainPath, const QString &cipherPath, bool encrypt)
{
    return cryptFile(plainPath, cipherPath, encrypt, tv::Settings::current().keyText());
}

CryptResult cryptFile(const QString &plainPath, const QString &cipherPath, bool encrypt,
                      const QString &keyText)
{
    const QString plain = trimBlanks(plainPath);
    const QString cipher = trimBlanks(cipherPath);
    // The key text matters only when encoding; decode takes everything it needs from the
    // container.
    return encrypt ? encode(plain, cipher, keyText) : decode(plain, cipher);
}

} // namespace tv::content
