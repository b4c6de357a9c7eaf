#include "tools/pack/gif_writer.h"

#include <algorithm>
#include <vector>

namespace tv::pack {

namespace {

constexpr int kMinCodeSize = 8; // 256 colours
constexpr quint32 kClearCode = 1u << kMinCodeSize;
constexpr quint32 kEndCode = kClearCode + 1;
constexpr quint32 kMaxCode = 4095; // codes are at most 12 bits wide

void put16(QByteArray &out, int value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

// Collects variable-width codes least significant bit first and writes them as data sub-blocks
// of at most 255 bytes.
class CodeWriter
{
public:
    explicit CodeWriter(QByteArray &out) : m_out(out) {}

    void write(quint32 code, int width)
    {
        m_bits |= code << m_count;
        m_count += width;
        while (m_count >= 8) {
            pushByte(static_cast<char>(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }

    // Writes the last partial byte and the block terminator.
    void finish()
    {
        if (m_count > 0)
            pushByte(static_cast<char>(m_bits & 0xff));
        flushBlock();
        m_out.append('\0');
    }

private:
    void pushByte(char byte)
    {
        m_block.append(byte);
        if (m_block.size() == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(static_cast<char>(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    QByteArray &m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

// LZW over the palette indexes, the code table reset with a clear code whenever it is full.
void compress(const QImage &indexed, QByteArray &out)
{
    // The code of (prefix code, next index), 0 where none: prefixes are below 4096.
    std::vector<quint16> table(static_cast<size_t>(kMaxCode + 1) * 256, 0);
    CodeWriter writer(out);
    int width = kMinCodeSize + 1;
    quint32 lastCode = kEndCode; // the last code given out
    writer.write(kClearCode, width);

    bool first = true;
    quint32 current = 0;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar *line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const quint32 index = line[x];
            if (first) {
                current = index;
                first = false;
                continue;
            }
            quint16 &slot = table[current * 256 + index];
            if (slot != 0) {
                current = slot;
                continue;
            }
            writer.write(current, width);
            slot = static_cast<quint16>(++lastCode);
            if (lastCode >= (1u << width))
                ++width;
            if (lastCode == kMaxCode) {
                writer.write(kClearCode, width);
                std::fill(table.begin(), table.end(), 0);
                width = kMinCodeSize + 1;
                lastCode = kEndCode;
            }
            current = index;
        }
    }
    writer.write(current, width);
    // A clear code first, so the end code's width does not depend on the table's state.
    writer.write(kClearCode, width);
    writer.write(kEndCode, kMinCodeSize + 1);
    writer.finish();
}

} // namespace

QByteArray encodeGif(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage indexed = image.convertToFormat(QImage::Format_Indexed8,
                                                 Qt::DiffuseDither | Qt::PreferDither);
    QByteArray out("GIF89a");
    put16(out, indexed.width());
    put16(out, indexed.height());
    out.append(static_cast<char>(0xf7)); // global table of 256 entries, 8 bits per primary
    out.append('\0');                    // background colour index
    out.append('\0');                    // square pixels
    QList<QRgb> colours = indexed.colorTable();
    colours.resize(256, qRgb(0, 0, 0));
    for (const QRgb colour : colours) {
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, indexed.width());
    put16(out, indexed.height());
    out.append('\0'); // no local table, not interlaced
    out.append(static_cast<char>(kMinCodeSize));
    compress(indexed, out);
    out.append(';');
    return out;
}

} // namespace tv::pack
