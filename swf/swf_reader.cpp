/*
 * Parses a SWF file into a Movie. The signature picks the compression, the declared length is
 * checked against fixed bounds, the body is decompressed to exactly that length, and an
 * uncompressed copy with an "FWS" header is rebuilt. The stage rectangle, frame rate and count are
 * then read from that copy with BitReader. Next, the tags of frame 1 are walked with tagAt to find
 * the ActionScript 3 flag and the first ShowFrame. Every failure returns a ReadResult holding only
 * a message.
 */
#include "swf/swf_reader.h"

#include "swf/swf_compression.h"

#include <QFile>
#include <QtEndian>

namespace tv::swf {

namespace {

constexpr qsizetype kFileHeader = 8;
// Signature, version and length, then at least a 1-byte rectangle, rate and count.
constexpr qsizetype kSmallestMovie = kFileHeader + 1 + 4;
// The LZMA form adds a 4-byte packed length and 5 property bytes, so its compressed data starts at
// byte 17.
constexpr qsizetype kZwsHeader = kFileHeader + 4 + 5;

quint32 le32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.data() + at);
}

quint16 le16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}

// Reads bits most significant first from a byte array, never past its end.
class BitReader
{
public:
    // The position is kept in bits from the start of bytes, so at, a byte offset, is multiplied by
    // 8.
    BitReader(QByteArrayView bytes, qsizetype at) : m_bytes(bytes), m_bit(at * 8) {}
    bool read(int count, quint32 &value)
    {
        value = 0;
        for (int i = 0; i < count; ++i, ++m_bit) {
            // A read that would pass the end fails, leaving value with only the bits read so far.
            if (m_bit / 8 >= m_bytes.size())
                return false;
            const auto byte = quint8(m_bytes[m_bit / 8]);
            value = (value << 1) | ((byte >> (7 - m_bit % 8)) & 1u);
        }
        return true;
    }
    bool readSigned(int count, qint32 &value)
    {
        quint32 raw = 0;
        if (!read(count, raw))
            return false;
        // Sign extension from count bits: with count 5, raw 0b11110 (30) has its top bit set and
        // becomes -2.
        if (count > 0 && count < 32 && (raw & (1u << (count - 1))))
            raw |= ~((1u << count) - 1);
        value = qint32(raw);
        return true;
    }
    // Rounds up to the next whole byte, where byte-aligned fields resume after a bit record.
    qsizetype nextByte() const { return (m_bit + 7) / 8; }

private:
    QByteArrayView m_bytes;
    qsizetype m_bit;
};

ReadResult failure(const QString &error)
{
    return {{}, error};
}

// The tag header at offset at: code and the offset of the tag's end, or false.
bool tagAt(QByteArrayView data, qsizetype at, quint16 &code, qsizetype &bodyAt, qsizetype &end)
{
    if (at + 2 > data.size())
        return false;
    const quint16 head = le16(data, at);
    // In the short record header the upper 10 bits are the code and the lower 6 the length. For
    // example, 0x0040 is code 1 (ShowFrame) with an empty body.
    code = head >> 6;
    qsizetype length = head & 0x3f;
    bodyAt = at + 2;
    // Length 0x3f marks the long form: a 32-bit length follows the two header bytes, so the body
    // starts 6 bytes in.
    if (length == 0x3f) {
        if (bodyAt + 4 > data.size())
            return false;
        length = qsizetype(le32(data, bodyAt));
        bodyAt += 4;
    }
    end = bodyAt + length;
    // A tag whose body runs past the data is refused, so callers never read beyond it.
    return end <= data.size();
}

} // namespace

QByteArray signature(Compression compression)
{
    switch (compression) {
    case Compression::Zlib:
        return QByteArrayLiteral("CWS");
    case Compression::Lzma:
        return QByteArrayLiteral("ZWS");
    case Compression::None:
        break;
    }
    return QByteArrayLiteral("FWS");
}

ReadResult readMovie(QByteArrayView bytes)
{
    Movie movie;
    Header &h = movie.header;
    // An input shorter than 3 bytes yields a shorter view and fails the signature test before any
    // length check.
    const QByteArrayView sig = bytes.first(std::min<qsizetype>(3, bytes.size()));
    if (sig == "FWS")
        h.compression = Compression::None;
    else if (sig == "CWS")
        h.compression = Compression::Zlib;
    else if (sig == "ZWS")
        h.compression = Compression::Lzma;
    else
        return failure(QStringLiteral("not a SWF movie: it does not start with FWS, CWS or ZWS"));
    if (bytes.size() < kFileHeader)
        return failure(QStringLiteral("cut short: %1 bytes, the file header alone has 8")
                           .arg(bytes.size()));
    h.version = quint8(bytes[3]);
    h.fileLength = le32(bytes, 4);
    // The length covers the uncompressed movie with its header, so a value under kSmallestMovie
    // cannot hold header, rectangle, rate and count. The upper bound limits the allocation below
    // to kMaxMovieBytes.
    if (qsizetype(h.fileLength) < kSmallestMovie)
        return failure(QStringLiteral("claims an impossible length of %1 bytes").arg(h.fileLength));
    if (qsizetype(h.fileLength) > kMaxMovieBytes)
        return failure(QStringLiteral("claims %1 bytes, more than the %2 MiB a movie may have")
                           .arg(h.fileLength)
                           .arg(kMaxMovieBytes >> 20));

    const qsizetype bodySize = qsizetype(h.fileLength) - kFileHeader;
    QByteArray body;
    switch (h.compression) {
    case Compression::None:
        if (bytes.size() < qsizetype(h.fileLength))
            return failure(QStringLiteral("cut short: %1 of %2 bytes")
                               .arg(bytes.size())
                               .arg(h.fileLength));
        // Bytes past the declared length are ignored.
        body = bytes.sliced(kFileHeader, bodySize).toByteArray();
        break;
    case Compression::Zlib: {
        Inflated inflated = inflateZlib(bytes.sliced(kFileHeader), bodySize);
        if (!inflated.error.isEmpty())
            return failure(inflated.error);
        body = std::move(inflated.data);
        break;
    }
    case Compression::Lzma: {
        if (bytes.size() < kZwsHeader)
            return failure(QStringLiteral("cut short: %1 bytes, the LZMA header needs %2")
                               .arg(bytes.size())
                               .arg(kZwsHeader));
        const quint32 packed = le32(bytes, kFileHeader);
        const qsizetype available = bytes.size() - kZwsHeader;
        // Some writers count the end marker differently: read what is there, up to the claim.
        const qsizetype streamSize = std::min<qsizetype>(qsizetype(packed), available);
        Inflated inflated = decodeLzma(bytes.sliced(kFileHeader + 4, 5),
                                       bytes.sliced(kZwsHeader, streamSize), bodySize);
        if (!inflated.error.isEmpty())
            return failure(inflated.error);
        body = std::move(inflated.data);
        break;
    }
    }

    // The copy always begins with "FWS", the original version and the length, whatever the input's
    // compression.
    movie.data.reserve(qsizetype(h.fileLength));
    movie.data.append("FWS");
    movie.data.append(char(h.version));
    movie.data.append(4, '\0');
    qToLittleEndian<quint32>(h.fileLength, movie.data.data() + 4);
    movie.data.append(body);

    BitReader bits(movie.data, kFileHeader);
    quint32 nbits = 0;
    if (!bits.read(5, nbits) || !bits.readSigned(int(nbits), h.xMin) ||
        !bits.readSigned(int(nbits), h.xMax) || !bits.readSigned(int(nbits), h.yMin) ||
        !bits.readSigned(int(nbits), h.yMax))
        return failure(QStringLiteral("damaged header: the stage rectangle runs past the movie"));
    const qsizetype at = bits.nextByte();
    if (at + 4 > movie.data.size())
        return failure(QStringLiteral("damaged header: no frame rate and count"));
    // The rate is 8.8 fixed point: 0x0C00 (3072) is 12 frames per second.
    h.frameRate = double(le16(movie.data, at)) / 256.0;
    h.frameCount = le16(movie.data, at + 2);
    movie.firstTag = at + 4;

    // Walk the tags of frame 1: the ActionScript 3 flag comes first, and an action added to
    // frame 1 goes before its ShowFrame.
    qsizetype pos = movie.firstTag;
    movie.firstShowFrame = pos;
    // Each tag moves pos forward by at least its 2-byte header, so the walk ends at ShowFrame, at
    // End, or at a tag running past the data.
    for (bool first = true;; first = false) {
        quint16 code = 0;
        qsizetype bodyAt = 0;
        qsizetype end = 0;
        if (!tagAt(movie.data, pos, code, bodyAt, end))
            return failure(QStringLiteral("damaged movie: the tag at byte %1 runs past the end")
                               .arg(pos));
        // Only a FileAttributes tag in first place counts, and its 0x08 flag counts only from
        // version 9 on. An empty body leaves the flag false.
        if (first && code == kFileAttributes && end > bodyAt)
            movie.actionScript3 = h.version >= 9 && (quint8(movie.data[bodyAt]) & 0x08);
        if (code == kShowFrame || code == kEnd) {
            movie.firstShowFrame = pos;
            break;
        }
        pos = end;
    }
    return {std::move(movie), {}};
}

ReadResult readMovieFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // A compressed movie is rarely larger than its uncompressed form; allow generous slack.
    if (file.size() > kMaxMovieBytes + (qsizetype(1) << 20))
        return failure(QStringLiteral("%1 has %2 bytes, more than a movie may have")
                           .arg(path)
                           .arg(file.size()));
    // The size check above allows 1 MiB beyond kMaxMovieBytes before the whole file is read into
    // memory.
    const QByteArray bytes = file.readAll();
    return readMovie(bytes);
}

} // namespace tv::swf
