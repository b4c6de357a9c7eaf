#include "mixer/mixer.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tv::mixer {

namespace {

// Shows the error the way the mixer check reports it, then ends the program at once.
[[noreturn]] void endWithError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("出错"), message, QMessageBox::Ok);
    box.exec();
    std::exit(EXIT_FAILURE);
}

// Rounds to the nearest whole number, ties to even.
quint16 roundLevel(double level)
{
    return static_cast<quint16>(std::nearbyint(level));
}

// The level 0..65535 for VolumeValue: below 1 counts as 1 (never silent), above 100 as 100.
quint16 levelFor(int volumeValue)
{
    return roundLevel(std::clamp(volumeValue, 1, 100) / 100.0 * 65535);
}

// The server volume of each channel of a line for pan -100..100 (0 = centre) and level: a
// two-channel line is balanced by lowering the side away from the pan, any other line has
// every channel at level.
QList<quint32> channelVolumes(const QList<ChannelSide> &channels, int pan, quint16 level)
{
    if (channels.size() != 2)
        return QList<quint32>(channels.size(), serverVolume(level));
    const double full = level;
    const quint16 left = pan < 0 ? level : roundLevel(full - pan / 100.0 * full);
    const quint16 right = pan < 0 ? roundLevel(pan / 100.0 * full + full) : level;
    QList<quint32> volumes;
    for (qsizetype channel = 0; channel < channels.size(); ++channel) {
        const ChannelSide side = channels.at(channel);
        const bool isRight =
            side == ChannelSide::Right || (side == ChannelSide::Other && channel == 1);
        volumes.append(serverVolume(isRight ? right : left));
    }
    return volumes;
}

} // namespace

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

bool Mixer::IsControl()
{
    m_lines.clear();
    m_device = MixerDevice::connect();
    const auto outputs = m_device ? m_device->outputs() : std::nullopt;
    if (!outputs || outputs->isEmpty())
        endWithError(QStringLiteral("没有安装声卡！,不可以对声卡进行控制"));

    const auto name = m_device->defaultOutputName();
    const auto named = std::find_if(outputs->cbegin(), outputs->cend(),
                                    [&](const MixerLine &output) { return output.name == name; });
    if (!name || named == outputs->cend())
        endWithError(QStringLiteral("打开mixer失败！,不可以对声卡进行控制"));

    const auto output = m_device->output(named->index);
    if (!output)
        endWithError(QStringLiteral("打开mixer性能查询失败！,不可以对声卡进行控制"));

    m_lines.append(*output);
    for (const MixerLine &stream : m_device->streams().value_or(QList<MixerLine>())) {
        if (m_lines.size() > MaxStreams)
            break;
        if (stream.sink == output->index)
            m_lines.append(stream);
    }
    return true;
}

void Mixer::SetVolume(int BalanceValue, int VolumeValue, int Number)
{
    const MixerLine *entry = line(Number);
    if (!entry || !entry->volumeWritable)
        return;
    const int pan = 2 * std::clamp(BalanceValue, 0, 100) - 100;
    m_device->setVolume(entry->kind, entry->index,
                        channelVolumes(entry->channels, pan, levelFor(VolumeValue)));
}

void Mixer::Mute(int Number, bool MuteValue)
{
    if (const MixerLine *entry = line(Number))
        m_device->setMute(entry->kind, entry->index, MuteValue);
}

const MixerLine *Mixer::line(int Number) const
{
    return Number >= 0 && Number < m_lines.size() ? &m_lines.at(Number) : nullptr;
}

} // namespace tv::mixer
