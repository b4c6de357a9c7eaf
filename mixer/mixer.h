#pragma once

#include "mixer/mixer_device.h"

#include <QList>

#include <memory>

namespace tv::mixer {

// The system mixer as the windows use it: volume, balance and mute of numbered lines.
// Line 0 is the output this program's sound goes to; lines 1 to N are the streams playing
// into it when IsControl ran (at most 10), in the server's order.
class Mixer
{
public:
    Mixer();
    ~Mixer();
    Mixer(const Mixer &) = delete;
    Mixer &operator=(const Mixer &) = delete;

    // Connects to the sound server and builds the line table. When there is no sound server,
    // its output cannot be found or cannot be read, it shows an error message and ends the
    // program; when it returns, it returns true. Called once, before anything else.
    bool IsControl();

    // Sets the volume of line Number: BalanceValue 0..100 (50 = centre), VolumeValue 1..100.
    void SetVolume(int BalanceValue, int VolumeValue, int Number);

    // Mutes or unmutes line Number.
    void Mute(int Number, bool MuteValue);

    // Maximum number of stream lines after line 0.
    static constexpr int MaxStreams = 10;

private:
    // The line table entry for Number, or null when the table has none.
    const MixerLine *line(int Number) const;

    std::unique_ptr<MixerDevice> m_device;
    QList<MixerLine> m_lines;
};

} // namespace tv::mixer
