#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The system mixer over the PulseAudio client library: the sound outputs (sinks), the streams
// playing into them (sink inputs), their volume per channel and their mute switch.
namespace tv::mixer {

// Full level on the server's scale (PA_VOLUME_NORM); 0 is silence.
inline constexpr quint32 kServerVolumeNorm = 65536;

// A winmm mixer level (0..65535) on the server's scale: scaled by 65536 / 65535 and rounded
// to the nearest step, so 0 stays silence, 65535 becomes full level and every level moves by
// less than one step.
quint32 serverVolume(quint16 level);

// Where a channel plays, as far as balance is concerned.
enum class ChannelSide { Left, Right, Other };

// One line of the mixer: an output, or a stream playing into one.
struct MixerLine
{
    enum class Kind { Output, Stream };

    Kind kind = Kind::Output;
    quint32 index = 0;            // the server's index of the sink or sink input
    quint32 sink = 0;             // the output it plays into; an output's own index
    QString name;                 // a sink's name, a stream's media name
    QList<ChannelSide> channels;  // one entry per channel, in the server's channel order
    QList<quint32> volume;        // per channel, on the server's scale
    bool volumeWritable = true;   // false for a stream whose volume the server does not let us set
    bool muted = false;
};

// A connection to the sound server, used synchronously: each call waits for the server's
// answer, at most the timeout given to connect(). A server that does not answer in time
// counts as failed, so a hung or vanished server never blocks the caller for long.
class MixerDevice
{
public:
    // Connects to the server the environment names (PULSE_SERVER, else the user's own). Never
    // starts a server. Null when no server accepts the connection in time.
    static std::unique_ptr<MixerDevice> connect(
        std::chrono::milliseconds timeout = std::chrono::seconds(3));

    ~MixerDevice();
    MixerDevice(const MixerDevice &) = delete;
    MixerDevice &operator=(const MixerDevice &) = delete;

    // Every output, in the server's order. Null when the server does not answer.
    std::optional<QList<MixerLine>> outputs();
    // The output with that index. Null when there is none or the server does not answer.
    std::optional<MixerLine> output(quint32 index);
    // The name of the output this program's sound goes to: $PULSE_SINK when set (libpulse's
    // own per-program choice), else the server's default sink; empty when the server names
    // none. Null when the server does not answer.
    std::optional<QString> defaultOutputName();
    // Every stream of every output, in the server's order. Null when the server does not answer.
    std::optional<QList<MixerLine>> streams();

    // Sets the volume of a line, one value per channel in the line's channel order, on the
    // server's scale. True when the server accepted it.
    bool setVolume(MixerLine::Kind kind, quint32 index, const QList<quint32> &volume);
    // Mutes or unmutes a line. True when the server accepted it.
    bool setMute(MixerLine::Kind kind, quint32 index, bool muted);

private:
    struct Connection;
    explicit MixerDevice(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace tv::mixer
