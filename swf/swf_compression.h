#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The two compressed forms of SWF movies: zlib ("CWS") and LZMA ("ZWS"). Decoding produces
// exactly the expected number of bytes or fails; it never produces more.
namespace tv::swf {

struct Inflated
{
    QByteArray data;
    QString error; // empty when data holds all the bytes asked for
};

// Inflates a zlib stream into exactly size bytes. Fails when the stream is damaged or ends
// before size bytes came out; bytes after them are not read.
Inflated inflateZlib(QByteArrayView stream, qsizetype size);

// Decodes raw LZMA data (no header) with the 5 property bytes props into exactly size bytes.
Inflated decodeLzma(QByteArrayView props, QByteArrayView stream, qsizetype size);

// zlib stream of data at the best compression.
QByteArray deflateZlib(QByteArrayView data);

// Raw LZMA data of data (ending with the end marker) and its 5 property bytes.
struct LzmaEncoded
{
    QByteArray props;
    QByteArray stream;
};
LzmaEncoded encodeLzma(QByteArrayView data);

} // namespace tv::swf
