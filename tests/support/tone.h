#pragma once

#include <QByteArray>

namespace tv::test {

// A sine tone as a 16-bit mono WAV file: ms long, hz high, at sampleRate samples a second.
QByteArray toneWav(int ms, int hz, int sampleRate = 22050);

} // namespace tv::test
