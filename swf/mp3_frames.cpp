/*
 * Cuts MP3 data into its frames and turns them into the bodies of a SWF sound stream. splitMp3
 * scans for frame headers after any ID3v2 tag and takes the rate, channel mode and samples per
 * frame from the first frame found. soundStreamHead is written once, and soundStreamBlock once per
 * movie frame; both combine that Mp3Stream with the movie's frame rate. Each block takes the MP3
 * frames whose first sample falls inside its movie frame.
 */
#include "swf/mp3_frames.h"

#include "swf/swf_writer.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace tv::swf {

namespace {

// Bitrates in kbit/s, indexed by the header's 4-bit bitrate index: the first table for MPEG 1, the
// second for MPEG 2 and 2.5.
constexpr std::array<int, 15> kBitratesV1{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kBitratesV2{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// The SWF rate code of a sample rate, or -1.
int rateCode(int sampleRate)
{
    switch (sampleRate) {
    case 11025:
        return 1;
    case 22050:
        return 2;
    case 44100:
        return 3;
    default:
        return -1;
    }
}

// The first movie frame's sample and the samples per movie frame.
double samplesPerMovieFrame(const Mp3Stream &stream, double frameRate)
{
    return frameRate > 0 ? stream.sampleRate / frameRate : 0;
}

} // namespace

Mp3Stream splitMp3(const QByteArray &data)
{
    Mp3Stream stream;
    qsizetype pos = 0;
    // An ID3v2 tag stores its size in bytes 6 to 9, seven bits each. For bytes 0, 0, 2, 1 the size
    // is 2·128 + 1 = 257, so the frame search starts at byte 267.
    if (data.startsWith("ID3") && data.size() >= 10) {
        const auto b = [&](int i) { return quint32(quint8(data[i]) & 0x7f); };
        pos = 10 + qsizetype((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
    }
    while (pos + 4 <= data.size()) {
        const auto b0 = quint8(data[pos]), b1 = quint8(data[pos + 1]), b2 = quint8(data[pos + 2]),
                   b3 = quint8(data[pos + 3]);
        // All 11 sync bits must be set. Anything else is skipped one byte at a time, so junk
        // between frames is passed over.
        if (b0 != 0xff || (b1 & 0xe0) != 0xe0) {
            ++pos; // not a frame start: look further
            continue;
        }
        const int version = (b1 >> 3) & 3; // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5
        const int layer = (b1 >> 1) & 3;   // 1 layer III
        const int bitrateIndex = b2 >> 4;
        const int rateIndex = (b2 >> 2) & 3;
        // Version value 1 and rate index 3 are reserved, and bitrate indexes 0 (free format) and
        // 15 give no frame length, so such headers count as false syncs.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            ++pos;
            continue;
        }
        static constexpr std::array<int, 3> kRates{44100, 48000, 32000};
        const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
        const int sampleRate = kRates[size_t(rateIndex)] / divisor;
        const int bitrate = (version == 3 ? kBitratesV1 : kBitratesV2)[size_t(bitrateIndex)] * 1000;
        const int padding = (b2 >> 1) & 1;
        // MPEG 1 at 128 kbit/s and 44100 Hz gives 144·128000/44100 = 417 bytes (integer division),
        // or 418 with the padding bit.
        const int length = (version == 3 ? 144 : 72) * bitrate / sampleRate + padding;
        // A frame running past the data ends the scan, and the frames found so far are kept.
        if (length < 4 || pos + length > data.size())
            break;
        if (stream.frames.isEmpty()) {
            stream.sampleRate = sampleRate;
            stream.stereo = (b3 >> 6) != 3;
            stream.samplesPerFrame = version == 3 ? 1152 : 576;
        } else if (sampleRate != stream.sampleRate) {
            // The scan stops at a change of rate, because one stream head carries a single rate.
            break;
        }
        stream.frames << data.mid(pos, length);
        pos += length;
    }
    // Any rate other than 11025, 22050 or 44100 gives an empty stream and discards the frames
    // found. This includes 0, which is the rate when no frame was found.
    if (rateCode(stream.sampleRate) < 0)
        return {};
    return stream;
}

QByteArray soundStreamHead(const Mp3Stream &stream, double frameRate)
{
    const int rate = rateCode(stream.sampleRate);
    const int type = stream.stereo ? 1 : 0;
    QByteArray body;
    body.append(char((rate << 2) | (1 << 1) | type));             // playback: rate, 16 bit, type
    body.append(char((2 << 4) | (rate << 2) | (1 << 1) | type)); // stream: MP3, rate, 16 bit, type
    // Samples per movie frame, rounded: 44100 Hz at 12 frames per second gives 3675.
    appendU16(body, quint16(std::lround(samplesPerMovieFrame(stream, frameRate))));
    appendU16(body, 0); // latency seek
    return body;
}

QByteArray soundStreamBlock(const Mp3Stream &stream, int frame, double frameRate)
{
    const double perFrame = samplesPerMovieFrame(stream, frameRate);
    if (perFrame <= 0 || stream.samplesPerFrame <= 0)
        return {};
    // MP3 frames whose first sample lies before the end of this movie frame and at or after
    // the end of the previous one.
    const auto first = qsizetype(std::ceil(frame * perFrame / stream.samplesPerFrame));
    // At 3675 samples per movie frame and 1152 per MP3 frame, movie frame 0 takes MP3 frames 0 to
    // 3 (last = ceil(3.19) = 4). Frame 1 takes frames 4 to 6 (ceil(6.38) = 7). Consecutive movie
    // frames therefore take consecutive runs that never overlap.
    const auto last = qsizetype(std::ceil((frame + 1) * perFrame / stream.samplesPerFrame));
    if (first >= stream.frames.size() || last <= first)
        return {};
    // Near the end of the audio the run is clipped to the frames that exist, and the block's
    // sample count follows the clipped run.
    const qsizetype end = std::min(last, stream.frames.size());
    QByteArray body;
    appendU16(body, quint16((end - first) * stream.samplesPerFrame));
    appendU16(body, 0); // seek samples
    for (qsizetype i = first; i < end; ++i)
        body.append(stream.frames[i]);
    return body;
}

} // namespace tv::swf
