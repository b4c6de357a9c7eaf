#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace tv {

// Limits of one rendering: the sound files are short narrations, so anything longer or slower
// than this is refused rather than held in memory or waited for.
struct TempoLimits
{
    qint64 maxBytes = 64 * 1024 * 1024; // the rendered WAV
    int timeoutMs = 10000;              // the whole rendering
};

// The sound file at path, played rate times as fast with its pitch kept (GStreamer's
// scaletempo), rendered as fast as the machine can into a 16-bit stereo 44.1 kHz WAV held in
// memory. Fails with one line of text when the file cannot be decoded, the limits are
// reached, or cancel becomes true (checked while rendering).
Result<QByteArray> renderAtTempo(const QString &path, double rate,
                                 const std::atomic_bool &cancel, const TempoLimits &limits = {});

} // namespace tv
