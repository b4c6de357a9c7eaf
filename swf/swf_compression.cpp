/*
 * Wraps zlib and liblzma for the two compressed SWF forms. The decoders allocate the expected size
 * up front, stop as soon as it is full so trailing data is never read, and report in Inflated why
 * they fell short. The LZMA decoder also caps the dictionary size before it starts. The one-shot
 * encoders serve the writer and report failure by returning empty data.
 */
#include "swf/swf_compression.h"

#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace tv::swf {

namespace {

// zlib counts in 32-bit units: feed and take at most this much per call.
constexpr qsizetype kZlibStep = std::numeric_limits<uInt>::max() / 2;

// The destructor ends the liblzma stream on scope exit, so each return after the coder was set up
// releases its memory.
struct LzmaStream
{
    lzma_stream stream = LZMA_STREAM_INIT;
    ~LzmaStream() { lzma_end(&stream); }
};

QString lzmaMessage(lzma_ret ret)
{
    switch (ret) {
    case LZMA_MEM_ERROR:
        return QStringLiteral("out of memory");
    case LZMA_OPTIONS_ERROR:
        return QStringLiteral("unsupported LZMA properties");
    case LZMA_DATA_ERROR:
        return QStringLiteral("damaged LZMA data");
    case LZMA_BUF_ERROR:
        return QStringLiteral("LZMA data cut short");
    default:
        return QStringLiteral("LZMA error %1").arg(int(ret));
    }
}

} // namespace

Inflated inflateZlib(QByteArrayView stream, qsizetype size)
{
    Inflated result;
    result.data.resize(size);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {{}, QStringLiteral("zlib cannot start")};
    // inflateEnd runs on every return after inflateInit succeeded, including the error return
    // inside the loop.
    const std::unique_ptr<z_stream, int (*)(z_streamp)> guard(&z, inflateEnd);
    qsizetype in = 0;
    qsizetype out = 0;
    // Input and output are offered in pieces of at most kZlibStep so the 32-bit avail counters
    // cannot overflow. Progress is measured by how much of each piece zlib consumed and filled.
    // With size 0 the loop never runs, and the result is empty with no error.
    while (out < size) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.data() + in));
        z.avail_in = uInt(std::min(stream.size() - in, kZlibStep));
        z.next_out = reinterpret_cast<Bytef *>(result.data.data() + out);
        z.avail_out = uInt(std::min(size - out, kZlibStep));
        const uInt offeredIn = z.avail_in;
        const uInt offeredOut = z.avail_out;
        const int ret = inflate(&z, Z_NO_FLUSH);
        in += offeredIn - z.avail_in;
        out += offeredOut - z.avail_out;
        // Z_BUF_ERROR while output room remains means zlib cannot progress because the input ran
        // out. The check after the loop reports that as cut short.
        if (ret == Z_STREAM_END || ret == Z_BUF_ERROR) // the end, or no input left
            break;
        if (ret != Z_OK)
            return {{}, QStringLiteral("damaged zlib data (%1)")
                            .arg(QString::fromLatin1(z.msg ? z.msg : "unknown"))};
    }
    if (out < size)
        return {{}, QStringLiteral("cut short: the compressed data holds %1 of %2 bytes")
                        .arg(out)
                        .arg(size)};
    return result;
}

Inflated decodeLzma(QByteArrayView props, QByteArrayView stream, qsizetype size)
{
    lzma_options_lzma options{};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (props.size() != 5 ||
        lzma_properties_decode(&filters[0], nullptr,
                               reinterpret_cast<const uint8_t *>(props.data()), 5) != LZMA_OK)
        return {{}, QStringLiteral("invalid LZMA properties")};
    // lzma_properties_decode allocated the options; keep our copy and free theirs.
    options = *static_cast<lzma_options_lzma *>(filters[0].options);
    free(filters[0].options);
    filters[0].options = &options;
    // A movie never needs a dictionary larger than itself; refuse claims beyond the cap.
    if (options.dict_size > (1u << 28))
        return {{}, QStringLiteral("LZMA dictionary of %1 bytes is too large").arg(options.dict_size)};

    LzmaStream lz;
    if (const lzma_ret ret = lzma_raw_decoder(&lz.stream, filters); ret != LZMA_OK)
        return {{}, lzmaMessage(ret)};
    Inflated result;
    result.data.resize(size);
    // The whole input and the whole output buffer are handed over at once. The loop repeats only
    // until liblzma fills the buffer, reaches the end marker or stalls.
    lz.stream.next_in = reinterpret_cast<const uint8_t *>(stream.data());
    lz.stream.avail_in = size_t(stream.size());
    lz.stream.next_out = reinterpret_cast<uint8_t *>(result.data.data());
    lz.stream.avail_out = size_t(size);
    // liblzma answers LZMA_BUF_ERROR once two calls in a row made no progress: the data ended.
    while (lz.stream.avail_out > 0) {
        const lzma_ret ret = lzma_code(&lz.stream, LZMA_RUN);
        if (ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR)
            break;
        if (ret != LZMA_OK)
            return {{}, lzmaMessage(ret)};
    }
    // Success is judged by how much of the buffer was filled, not by how the loop ended, so a
    // stream that ends early is reported as cut short.
    const qsizetype produced = size - qsizetype(lz.stream.avail_out);
    if (produced < size)
        return {{}, QStringLiteral("cut short: the compressed data holds %1 of %2 bytes")
                        .arg(produced)
                        .arg(size)};
    return result;
}

QByteArray deflateZlib(QByteArrayView data)
{
    // compressBound is zlib's worst-case size for this input, so a single compress2 call fits.
    // compress2 then rewrites capacity to the bytes really written, which the resize below uses.
    uLongf capacity = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(capacity), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &capacity,
                  reinterpret_cast<const Bytef *>(data.data()), uLong(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(capacity));
    return out;
}

LzmaEncoded encodeLzma(QByteArrayView data)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT))
        return {};
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream lz;
    if (lzma_raw_encoder(&lz.stream, filters) != LZMA_OK)
        return {};
    LzmaEncoded encoded;
    // Output room is the input size plus half of it plus 4096 bytes, e.g. 19096 bytes for a
    // 10000-byte body. If the stream does not fit, lzma_code does not reach LZMA_STREAM_END and
    // the result is empty.
    encoded.stream.resize(data.size() + data.size() / 2 + 4096);
    lz.stream.next_in = reinterpret_cast<const uint8_t *>(data.data());
    lz.stream.avail_in = size_t(data.size());
    lz.stream.next_out = reinterpret_cast<uint8_t *>(encoded.stream.data());
    lz.stream.avail_out = size_t(encoded.stream.size());
    if (lzma_code(&lz.stream, LZMA_FINISH) != LZMA_STREAM_END)
        return {};
    encoded.stream.resize(encoded.stream.size() - qsizetype(lz.stream.avail_out));
    uint32_t propsSize = 0;
    // LZMA1 properties take five bytes, the form decodeLzma accepts and compressMovie writes after
    // the packed length.
    if (lzma_properties_size(&propsSize, &filters[0]) != LZMA_OK || propsSize != 5)
        return {};
    encoded.props.resize(5);
    if (lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t *>(encoded.props.data())) !=
        LZMA_OK)
        return {};
    return encoded;
}

} // namespace tv::swf
