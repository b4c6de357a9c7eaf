/*
 * Builds a complete WAV file in memory: 16-bit little-endian PCM samples of a sine wave with a
 * peak of 8000, placed behind a 44-byte RIFF header.
 */
#include "tests/support/tone.h"

#include <QtEndian>

#include <cmath>

namespace tv::test {

QByteArray toneWav(int ms, int hz, int sampleRate)
{
    // For example, 500 ms at 22050 Hz gives 11025 samples, or 22050 bytes of data. The
    // multiplication is done in qint64.
    const int samples = int(qint64(sampleRate) * ms / 1000);
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(8000 * std::sin(2 * M_PI * hz * i / sampleRate));
        qToLittleEndian(value, data.data() + 2 * i);
    }
    QByteArray wav;
    auto put32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto put16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size is the 36 header bytes that follow this field, plus the sample data.
    put32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(quint32(sampleRate));
    // The byte rate is sampleRate × 2, since each mono sample takes 2 bytes. The next two fields
    // are the block align (2) and the bits per sample (16).
    put32(quint32(sampleRate * 2));
    put16(2);
    put16(16);
    wav.append("data");
    put32(quint32(data.size()));
    return wav + data;
}

} // namespace tv::test
