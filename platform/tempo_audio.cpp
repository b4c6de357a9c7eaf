/*
 * Renders a sound file at another tempo into a WAV held in memory, using a GStreamer playbin whose
 * audio sink is a bin running scaletempo into an appsink. renderAtTempo builds the pipeline and
 * prerolls it in PAUSED. It then seeks with the tempo as the segment rate, prerolls again, and
 * switches to PLAYING. It pulls raw S16LE samples from the appsink until end of stream. One
 * QElapsedTimer, started before the pipeline exists, bounds every wait, and the unique_ptr
 * deleters release the GStreamer objects on every return. wavHeader finally puts a 44-byte RIFF
 * header in front of the collected PCM.
 */
#include "platform/tempo_audio.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QtEndian>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

namespace tv {
namespace {

// These must agree with the caps in renderAtTempo's sink bin, because the header describes the
// bytes the appsink delivers: 2 channels of 16-bit samples make 4 bytes per frame.
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
// The canonical PCM header that wavHeader writes: 12 bytes of RIFF chunk, 24 of fmt chunk and 8 of
// data chunk header.
constexpr int kWavHeaderBytes = 44;

// Drops the pipeline to the NULL state before the last unref, which is the state GStreamer expects
// an element to be in when it is freed.
struct PipelineRelease
{
    void operator()(GstElement *pipeline) const
    {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineRelease>;

// Used for the references returned by gst_bin_get_by_name and gst_element_get_bus, which the
// caller must unref.
struct ObjectRelease
{
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using AppSink = std::unique_ptr<GstElement, ObjectRelease>;
using Bus = std::unique_ptr<GstBus, ObjectRelease>;

struct MessageRelease
{
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
using Message = std::unique_ptr<GstMessage, MessageRelease>;

struct SampleRelease
{
    void operator()(GstSample *sample) const { gst_sample_unref(sample); }
};
using Sample = std::unique_ptr<GstSample, SampleRelease>;

// Little-endian, as RIFF requires: 44100 (0xAC44) written in 4 bytes gives 0x44 0xAC 0x00 0x00.
void appendLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// The RIFF size counts everything after its own field, which is the 36 header bytes that follow
// plus the data: 1000 bytes of PCM give 1036.
QByteArray wavHeader(qint64 dataBytes)
{
    QByteArray header;
    header.reserve(kWavHeaderBytes);
    header.append("RIFF");
    appendLe(header, quint32(36 + dataBytes), 4);
    header.append("WAVEfmt ");
    appendLe(header, 16, 4);                               // format chunk size
    appendLe(header, 1, 2);                                // PCM
    appendLe(header, kChannels, 2);
    appendLe(header, kSampleRate, 4);
    appendLe(header, kSampleRate * kBytesPerFrame, 4);     // bytes per second
    appendLe(header, kBytesPerFrame, 2);                   // block align
    appendLe(header, 16, 2);                               // bits per sample
    header.append("data");
    appendLe(header, quint32(dataBytes), 4);
    return header;
}

// A message that yields no GError reads "unknown". The GError is freed after its text has been
// copied.
QString errorText(GstMessage *message)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
    if (error)
        g_error_free(error);
    return text;
}

// Waits for the pipeline to settle after a state change or seek; an error ends the wait.
Result<void> waitForPreroll(GstBus *bus, const QElapsedTimer &clock, int timeoutMs)
{
    // Every call draws on the one deadline, so the first and second preroll share a single
    // timeout. A wait that starts with the budget already spent fails without popping.
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0)
        return failure(QStringLiteral("the sound took too long to open"));
    // Only ASYNC_DONE and ERROR end the wait. The filtered pop discards the other messages it
    // meets.
    const Message message(gst_bus_timed_pop_filtered(
        bus, GstClockTime(left) * GST_MSECOND,
        GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)));
    // A null message means the remaining time ran out.
    if (!message)
        return failure(QStringLiteral("the sound took too long to open"));
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR)
        return failure(QStringLiteral("the sound cannot be played: ") + errorText(message.get()));
    return {};
}

} // namespace

Result<QByteArray> renderAtTempo(const QString &path, double rate, const std::atomic_bool &cancel,
                                 const TempoLimits &limits)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(rate >= 0.25 && rate <= 4.0))
        return failure(QStringLiteral("tempo out of range"));
    GError *initError = nullptr;
    if (!gst_init_check(nullptr, nullptr, &initError)) {
        const QString text = initError ? QString::fromUtf8(initError->message) : QString();
        if (initError)
            g_error_free(initError);
        return failure(QStringLiteral("GStreamer did not start: ") + text);
    }
    // The clock starts after initialisation, so the timeout covers opening, both prerolls and the
    // pull loop.
    QElapsedTimer clock;
    clock.start();

    Pipeline pipeline(gst_element_factory_make("playbin", nullptr));
    if (!pipeline)
        return failure(QStringLiteral("GStreamer has no playbin"));
    // scaletempo turns the segment's rate into a longer or shorter sound at the same pitch;
    // the sink takes it as fast as it comes.
    GError *parseError = nullptr;
    // TRUE adds ghost pads for the unlinked pads, giving the bin a sink pad that playbin can feed.
    // The appsink holds at most 32 buffers, so decoding cannot run far ahead of the pull loop.
    GstElement *sinkBin = gst_parse_bin_from_description(
        "scaletempo ! audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=interleaved ! "
        "appsink name=out sync=false max-buffers=32",
        TRUE, &parseError);
    if (!sinkBin) {
        const QString text = parseError ? QString::fromUtf8(parseError->message) : QString();
        if (parseError)
            g_error_free(parseError);
        return failure(QStringLiteral("GStreamer lacks the tempo elements: ") + text);
    }
    const AppSink appSink(gst_bin_get_by_name(GST_BIN(sinkBin), "out"));
    constexpr guint kAudioOnly = 0x2; // playbin's GST_PLAY_FLAG_AUDIO
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    g_object_set(pipeline.get(), "uri", uri.constData(), "audio-sink", sinkBin, "flags", kAudioOnly,
                 nullptr);
    const Bus bus(gst_element_get_bus(pipeline.get()));

    // The pipeline is prerolled in PAUSED first, so that the rate-changing seek below has a
    // running pipeline to act on.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return failure(QStringLiteral("the sound cannot be opened"));
    if (auto prerolled = waitForPreroll(bus.get(), clock, limits.timeoutMs); !prerolled)
        return failure(prerolled.error());
    // Sets the segment rate to the tempo from time 0 to the end. FLUSH throws away what prerolled
    // at rate 1, and ACCURATE starts exactly at 0.
    if (!gst_element_seek(pipeline.get(), rate, GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                          GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        return failure(QStringLiteral("the sound cannot change its tempo"));
    // The flushing seek makes the pipeline preroll again, so a second ASYNC_DONE is awaited before
    // playing.
    if (auto prerolled = waitForPreroll(bus.get(), clock, limits.timeoutMs); !prerolled)
        return failure(prerolled.error());
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

    QByteArray pcm;
    // With the default 64 MiB limit this leaves 67108820 bytes for PCM.
    const qint64 maxPcm = limits.maxBytes - kWavHeaderBytes;
    // Each pass checks cancel, the deadline and bus errors before pulling. The 50 ms pull timeout
    // keeps the time between checks short.
    for (;;) {
        if (cancel.load())
            return failure(QStringLiteral("cancelled"));
        if (clock.elapsed() > limits.timeoutMs)
            return failure(QStringLiteral("the sound took too long to render"));
        if (const Message error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)); error)
            return failure(QStringLiteral("the sound cannot be played: ") + errorText(error.get()));
        const Sample sample(
            gst_app_sink_try_pull_sample(GST_APP_SINK(appSink.get()), 50 * GST_MSECOND));
        // A pull that timed out is retried unless the sink has reached end of stream, which is the
        // only way out of the loop that succeeds.
        if (!sample) {
            if (gst_app_sink_is_eos(GST_APP_SINK(appSink.get())))
                break;
            continue;
        }
        GstBuffer *buffer = gst_sample_get_buffer(sample.get());
        GstMapInfo map;
        // A sample without a mappable buffer is skipped.
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
            continue;
        // A buffer that would pass the limit is refused whole rather than cut. It is unmapped
        // before the failure is returned.
        const bool fits = pcm.size() + qint64(map.size) <= maxPcm;
        if (fits)
            pcm.append(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
        if (!fits)
            return failure(QStringLiteral("the sound is too long"));
    }
    // Drops a trailing partial frame so the data length is a multiple of the block align: 10 bytes
    // become 8.
    pcm.truncate(pcm.size() - pcm.size() % kBytesPerFrame);
    return wavHeader(pcm.size()) + pcm;
}

} // namespace tv
