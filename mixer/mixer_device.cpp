/*
 * Talks to a PulseAudio server through a private main loop that is run on the calling thread, so
 * every query and command blocks until it is answered or times out. Connection opens a context,
 * starts each request with a callback that writes into a stack object (LineList, Success or
 * ServerName), and iterates the loop until the operation leaves the running state or the deadline
 * passes. MixerDevice wraps this as queries for sinks (outputs), sink inputs (streams) and the
 * default sink, plus volume and mute commands. Server info records are converted into MixerLine
 * values.
 */
#include "mixer/mixer_device.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>

namespace tv::mixer {

namespace {

using Clock = std::chrono::steady_clock;

struct MainloopFree
{
    void operator()(pa_mainloop *loop) const { pa_mainloop_free(loop); }
};

struct ContextRelease
{
    void operator()(pa_context *context) const
    {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// An operation still running when we stop waiting is cancelled, so that its callback never
// reaches the caller's (by then gone) result.
struct OperationRelease
{
    void operator()(pa_operation *operation) const
    {
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
};

using Mainloop = std::unique_ptr<pa_mainloop, MainloopFree>;
using Context = std::unique_ptr<pa_context, ContextRelease>;
using Operation = std::unique_ptr<pa_operation, OperationRelease>;

// Centre, mono, LFE and auxiliary positions fall to Other; channelVolumes in the mixer treats
// Other as the right side only when it is the second of two channels.
ChannelSide sideOf(pa_channel_position_t position)
{
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return ChannelSide::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return ChannelSide::Right;
    default:
        return ChannelSide::Other;
    }
}

// Appends to the lists, so it expects a fresh line. Channel sides and volumes are filled from
// their own channel counts.
void fillChannels(MixerLine &line, const pa_channel_map &map, const pa_cvolume &volume)
{
    for (unsigned channel = 0; channel < map.channels; ++channel)
        line.channels.append(sideOf(map.map[channel]));
    for (unsigned channel = 0; channel < volume.channels; ++channel)
        line.volume.append(volume.values[channel]);
}

MixerLine lineFrom(const pa_sink_info &info)
{
    MixerLine line;
    line.kind = MixerLine::Kind::Output;
    line.index = info.index;
    // A sink records its own index as its sink, so Mixer::IsControl can match streams against it
    // by comparing sink indexes.
    line.sink = info.index;
    line.name = QString::fromUtf8(info.name);
    line.muted = info.mute != 0;
    fillChannels(line, info.channel_map, info.volume);
    return line;
}

MixerLine lineFrom(const pa_sink_input_info &info)
{
    MixerLine line;
    line.kind = MixerLine::Kind::Stream;
    line.index = info.index;
    line.sink = info.sink;
    line.name = QString::fromUtf8(info.name);
    // A stream's volume can be set only when it has a volume and the server allows writing it;
    // otherwise SetVolume leaves the line alone.
    line.volumeWritable = info.has_volume && info.volume_writable;
    line.muted = info.mute != 0;
    fillChannels(line, info.channel_map, info.volume);
    return line;
}

// The answer to an introspection request: the lines listed until the end marker.
template <typename Info>
struct LineList
{
    QList<MixerLine> lines;
    bool failed = false;

    static void collect(pa_context *, const Info *info, int eol, void *self)
    {
        auto *list = static_cast<LineList *>(self);
        // libpulse calls a list callback once per item with eol 0, then once with a positive eol
        // at the end; a negative eol reports an error. That error marks the whole list as failed
        // even when the operation completes.
        if (eol < 0)
            list->failed = true;
        else if (eol == 0 && info)
            list->lines.append(lineFrom(*info));
    }
};

struct Success
{
    bool accepted = false;

    static void record(pa_context *, int success, void *self)
    {
        static_cast<Success *>(self)->accepted = success != 0;
    }
};

struct ServerName
{
    QString defaultSink;

    static void record(pa_context *, const pa_server_info *info, void *self)
    {
        // The default sink name can be null when the server has no default sink, and defaultSink
        // then stays empty.
        if (info && info->default_sink_name)
            static_cast<ServerName *>(self)->defaultSink = QString::fromUtf8(info->default_sink_name);
    }
};

} // namespace

quint32 serverVolume(quint16 level)
{
    constexpr quint64 top = 65535;
    // Rounds to the nearest value: level 65535 gives exactly kServerVolumeNorm and 0 gives 0. The
    // product is computed in 64 bits.
    return static_cast<quint32>((level * quint64(kServerVolumeNorm) + top / 2) / top);
}

// The client side of the connection: its own main loop, iterated on the caller's thread
// while a request is outstanding.
struct MixerDevice::Connection
{
    const std::chrono::milliseconds timeout;
    const Mainloop loop{pa_mainloop_new()};
    // The context is created only when the loop exists. It is declared after the loop, so it is
    // disconnected and released before the loop is freed.
    const Context context{
        loop ? pa_context_new(pa_mainloop_get_api(loop.get()), "toviread mixer") : nullptr};

    explicit Connection(std::chrono::milliseconds limit) : timeout(limit) {}

    // Runs the main loop until done() holds; false when the time runs out first or the loop
    // fails.
    template <typename Done>
    bool runUntil(const Done &done) const
    {
        // One deadline covers the whole wait. Each pass hands the remaining time in microseconds
        // to prepare as the poll limit; for example, with a 2000 ms timeout and 1500 ms gone, the
        // limit is 500000.
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            if (pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) < 0
                || pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
                return false;
        }
        return true;
    }

    bool open() const
    {
        // A null server means the default server. PA_CONTEXT_NOAUTOSPAWN keeps libpulse from
        // starting a server when none is running, so the connection simply fails.
        if (!context
            || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        const auto settled = [this] {
            const pa_context_state_t state = pa_context_get_state(context.get());
            // Waiting stops at READY or at any bad state such as FAILED or TERMINATED; only READY
            // counts as open.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        };
        return runUntil(settled) && pa_context_get_state(context.get()) == PA_CONTEXT_READY;
    }

    // Waits for a request to complete; true when the server answered it.
    bool await(pa_operation *started) const
    {
        // A null operation means the request could not be started at all.
        if (!started)
            return false;
        const Operation operation(started);
        const auto finished = [&] {
            return pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING;
        };
        // An operation that ended in any state other than DONE (for example, one that was
        // cancelled) is not an answer.
        return runUntil(finished) && pa_operation_get_state(operation.get()) == PA_OPERATION_DONE;
    }

    // request(context, callback, userdata) starts an introspection request listing lines of
    // the type Info.
    template <typename Info, typename Request>
    std::optional<QList<MixerLine>> lines(const Request &request) const
    {
        LineList<Info> list;
        if (!await(request(context.get(), &LineList<Info>::collect, &list)) || list.failed)
            return std::nullopt;
        return list.lines;
    }

    template <typename Request>
    bool command(const Request &request) const
    {
        Success success;
        // The server must both complete the request and report success through the callback.
        return await(request(context.get(), &Success::record, &success)) && success.accepted;
    }
};

MixerDevice::MixerDevice(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

MixerDevice::~MixerDevice() = default;

// Returns null when the server cannot be reached, refuses the connection, or does not become ready
// within timeout.
std::unique_ptr<MixerDevice> MixerDevice::connect(std::chrono::milliseconds timeout)
{
    auto connection = std::make_unique<Connection>(timeout);
    if (!connection->open())
        return nullptr;
    return std::unique_ptr<MixerDevice>(new MixerDevice(std::move(connection)));
}

std::optional<QList<MixerLine>> MixerDevice::outputs()
{
    return m_connection->lines<pa_sink_info>(pa_context_get_sink_info_list);
}

std::optional<MixerLine> MixerDevice::output(quint32 index)
{
    // The by-index request reuses the list collector; a known index normally yields exactly one
    // entry.
    const auto found = m_connection->lines<pa_sink_info>(
        [index](pa_context *context, pa_sink_info_cb_t callback, void *userdata) {
            return pa_context_get_sink_info_by_index(context, index, callback, userdata);
        });
    if (!found || found->isEmpty())
        return std::nullopt;
    return found->constFirst();
}

std::optional<QString> MixerDevice::defaultOutputName()
{
    ServerName server;
    if (!m_connection->await(
            pa_context_get_server_info(m_connection->context.get(), &ServerName::record, &server)))
        return std::nullopt;
    // PULSE_SINK, the variable libpulse clients use to pick a sink, overrides the server's
    // default. The result is empty when neither names one.
    const QString chosen = qEnvironmentVariable("PULSE_SINK");
    return chosen.isEmpty() ? server.defaultSink : chosen;
}

std::optional<QList<MixerLine>> MixerDevice::streams()
{
    return m_connection->lines<pa_sink_input_info>(pa_context_get_sink_input_info_list);
}

bool MixerDevice::setVolume(MixerLine::Kind kind, quint32 index, const QList<quint32> &volume)
{
    // The server accepts between 1 and PA_CHANNELS_MAX channel volumes.
    if (volume.isEmpty() || volume.size() > PA_CHANNELS_MAX)
        return false;
    // Starts zeroed, so the slots past the copied channels stay 0.
    pa_cvolume levels{};
    levels.channels = static_cast<uint8_t>(volume.size());
    std::copy(volume.cbegin(), volume.cend(), levels.values);
    // pa_cvolume_valid rejects any value above PA_VOLUME_MAX before anything is sent.
    if (!pa_cvolume_valid(&levels))
        return false;
    return m_connection->command(
        [&](pa_context *context, pa_context_success_cb_t callback, void *userdata) {
            // Kind selects whether index names a sink or a sink input.
            return kind == MixerLine::Kind::Output
                ? pa_context_set_sink_volume_by_index(context, index, &levels, callback, userdata)
                : pa_context_set_sink_input_volume(context, index, &levels, callback, userdata);
        });
}

bool MixerDevice::setMute(MixerLine::Kind kind, quint32 index, bool muted)
{
    return m_connection->command(
        [&](pa_context *context, pa_context_success_cb_t callback, void *userdata) {
            return kind == MixerLine::Kind::Output
                ? pa_context_set_sink_mute_by_index(context, index, muted, callback, userdata)
                : pa_context_set_sink_input_mute(context, index, muted, callback, userdata);
        });
}

} // namespace tv::mixer
