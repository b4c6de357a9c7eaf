/*
 * Builds uncompressed SWF movies in memory and compresses finished ones. SwfWriter appends each
 * tag, already framed by tagBytes, to one buffer and counts ShowFrame tags. header() and finish()
 * later put the stage rectangle, rate, frame count and total length in front and the End tag
 * behind. BitWriter and signedBits build the bit-packed rectangles, matrices and shape records.
 */
#include "swf/swf_writer.h"

#include "swf/avm1_writer.h"
#include "swf/swf_compression.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace tv::swf {

namespace {

// Writes bit fields most significant bit first, as SWF records need them.
class BitWriter
{
public:
    // m_used counts the bits already used in the last byte, and at 0 a new zero byte is started.
    // Writing 5 in 3 bits gives the byte 0xA0 and leaves m_used at 3.
    void write(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_used == 0)
                m_bytes.append('\0');
            if ((value >> i) & 1u)
                m_bytes.back() = char(quint8(m_bytes.back()) | (0x80 >> m_used));
            m_used = (m_used + 1) % 8;
        }
    }
    // Writes the low count bits of the two's complement value, which forms the signed field when
    // count comes from signedBits.
    void writeSigned(qint32 value, int count) { write(quint32(value), count); }
    void align() { m_used = 0; }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    int m_used = 0;
};

// Bits a signed field needs to hold every value.
int signedBits(std::initializer_list<qint32> values)
{
    int bits = 1;
    for (qint32 v : values) {
        int needed = 1;
        // Finds the smallest n with -2^(n-1) <= v < 2^(n-1): 3 needs 3 bits, 4 needs 4 and 0 needs
        // 1, with a cap of 32.
        while (needed < 32 && (v < -(qint64(1) << (needed - 1)) || v >= (qint64(1) << (needed - 1))))
            ++needed;
        bits = std::max(bits, needed);
    }
    return bits;
}

QByteArray rect(qint32 xMin, qint32 xMax, qint32 yMin, qint32 yMax)
{
    // A 550 by 400 pixel stage is 11000 by 8000 twips. 11000 needs 15 bits, so the rectangle takes
    // 5 + 4·15 = 65 bits, padded to 9 bytes.
    const int n = signedBits({xMin, xMax, yMin, yMax});
    BitWriter bits;
    bits.write(quint32(n), 5);
    for (qint32 v : {xMin, xMax, yMin, yMax})
        bits.writeSigned(v, n);
    return bits.bytes();
}

QByteArray translateMatrix(QPoint offset)
{
    BitWriter bits;
    bits.write(0, 1); // no scale
    bits.write(0, 1); // no rotation
    const int n = signedBits({offset.x(), offset.y()});
    bits.write(quint32(n), 5);
    bits.writeSigned(offset.x(), n);
    bits.writeSigned(offset.y(), n);
    return bits.bytes();
}

} // namespace

void appendU16(QByteArray &out, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    out.append(b, 2);
}

QByteArray tagBytes(quint16 code, QByteArrayView body)
{
    QByteArray out;
    // A short length field of 0x3f means the long form, so a body of 63 bytes or more gets the
    // 6-byte header.
    if (body.size() < 0x3f) {
        appendU16(out, quint16((code << 6) | body.size()));
    } else {
        appendU16(out, quint16((code << 6) | 0x3f));
        char b[4];
        qToLittleEndian(quint32(body.size()), b);
        out.append(b, 4);
    }
    out.append(body.data(), body.size());
    return out;
}

SwfWriter::SwfWriter(quint8 version, int widthPixels, int heightPixels, double frameRate)
    : m_version(version), m_width(widthPixels), m_height(heightPixels), m_frameRate(frameRate)
{
}

void SwfWriter::addTag(quint16 code, QByteArrayView body)
{
    m_tags.append(tagBytes(code, body));
}

void SwfWriter::fileAttributes(bool actionScript3)
{
    QByteArray body(4, '\0');
    body[0] = char(actionScript3 ? 0x08 : 0x00);
    addTag(kFileAttributes, body);
}

void SwfWriter::setBackgroundColor(QColor color)
{
    const char rgb[3] = {char(color.red()), char(color.green()), char(color.blue())};
    addTag(kSetBackgroundColor, QByteArrayView(rgb, 3));
}

void SwfWriter::defineShape(quint16 id, const QList<QPoint> &points, QColor color)
{
    // Fewer than three points enclose no area, and nothing is written.
    if (points.size() < 3)
        return;
    qint32 xMin = points[0].x(), xMax = xMin, yMin = points[0].y(), yMax = yMin;
    for (const QPoint &p : points) {
        xMin = std::min(xMin, p.x());
        xMax = std::max(xMax, p.x());
        yMin = std::min(yMin, p.y());
        yMax = std::max(yMax, p.y());
    }
    QByteArray body;
    appendU16(body, id);
    body.append(rect(xMin, xMax, yMin, yMax));
    body.append(char(1));    // one fill style
    body.append(char(0x00)); // solid
    body.append(char(color.red()));
    body.append(char(color.green()));
    body.append(char(color.blue()));
    body.append(char(0)); // no line styles

    BitWriter bits;
    bits.write(1, 4); // fill bits
    bits.write(0, 4); // line bits
    // Style change: move to the first point, fill style 1 (right of the edges) = 1.
    bits.write(0, 1);
    bits.write(0b00101, 5); // new styles 0, line 0, fill1 1, fill0 0, move to 1
    const int moveBits = signedBits({points[0].x(), points[0].y()});
    bits.write(quint32(moveBits), 5);
    bits.writeSigned(points[0].x(), moveBits);
    bits.writeSigned(points[0].y(), moveBits);
    // The fill style 1 index, written in the single fill bit declared above.
    bits.write(1, 1);
    // Edges are deltas. i runs up to points.size() so the last edge returns to the first point and
    // closes the polygon. Repeated points would give zero-length edges, and these are skipped.
    for (qsizetype i = 1; i <= points.size(); ++i) {
        const QPoint from = points[i - 1];
        const QPoint to = points[i % points.size()];
        const qint32 dx = to.x() - from.x();
        const qint32 dy = to.y() - from.y();
        if (dx == 0 && dy == 0)
            continue;
        // The 4-bit field stores n - 2, so n is at least 2. A general line writes both deltas.
        const int n = std::max(2, signedBits({dx, dy}));
        bits.write(1, 1); // edge
        bits.write(1, 1); // straight
        bits.write(quint32(n - 2), 4);
        bits.write(1, 1); // general line
        bits.writeSigned(dx, n);
        bits.writeSigned(dy, n);
    }
    // Six zero bits form a non-edge record with no flags, which ends the shape. bytes() leaves the
    // rest of the last byte zero.
    bits.write(0, 6); // end of shape
    body.append(bits.bytes());
    addTag(kDefineShape, body);
}

void SwfWriter::placeObject(quint16 depth, quint16 id, QPoint offset)
{
    QByteArray body;
    body.append(char(0x06)); // has matrix, has character
    appendU16(body, depth);
    appendU16(body, id);
    body.append(translateMatrix(offset));
    addTag(kPlaceObject2, body);
}

void SwfWriter::moveObject(quint16 depth, QPoint offset)
{
    QByteArray body;
    body.append(char(0x05)); // has matrix, move
    appendU16(body, depth);
    body.append(translateMatrix(offset));
    addTag(kPlaceObject2, body);
}

void SwfWriter::doAction(const ActionWriter &actions)
{
    addTag(kDoAction, actions.finish());
}

void SwfWriter::showFrame()
{
    addTag(kShowFrame, {});
    ++m_frames;
}

QByteArray SwfWriter::header() const
{
    QByteArray header;
    header.append("FWS");
    header.append(char(m_version));
    header.append(4, '\0');
    header.append(rect(0, m_width * kTwipsPerPixel, 0, m_height * kTwipsPerPixel));
    // The frame rate goes out as 8.8 fixed point (12 fps is 3072), clamped so it is never 0 and
    // fits 16 bits.
    const auto rate = quint16(std::clamp(std::lround(m_frameRate * 256.0), 1L, 65535L));
    appendU16(header, rate);
    appendU16(header, quint16(std::min(m_frames, 65535)));
    return header;
}

QByteArray SwfWriter::finish() const
{
    QByteArray out = header() + m_tags + tagBytes(kEnd, {});
    // The length field at offset 4 counts every byte of the movie, the header and End tag
    // included.
    qToLittleEndian(quint32(out.size()), out.data() + 4);
    return out;
}

qsizetype SwfWriter::size() const
{
    // Rebuilds the header and End tag but not the tag data, and gives the same total as finish().
    return header().size() + m_tags.size() + tagBytes(kEnd, {}).size();
}

QByteArray compressMovie(const QByteArray &data, Compression compression)
{
    if (compression == Compression::None || data.size() < 8)
        return data;
    const QByteArrayView body = QByteArrayView(data).sliced(8);
    // The version and uncompressed length are copied from bytes 3 to 7, because the compressed
    // forms keep the uncompressed length.
    QByteArray out = signature(compression) + data.mid(3, 5);
    if (compression == Compression::Zlib)
        return out + deflateZlib(body);
    const LzmaEncoded lzma = encodeLzma(body);
    char packed[4];
    qToLittleEndian(quint32(lzma.stream.size()), packed);
    // The ZWS layout that readMovie parses: packed stream length, 5 property bytes, then the raw
    // LZMA stream.
    return out + QByteArray(packed, 4) + lzma.props + lzma.stream;
}

} // namespace tv::swf
