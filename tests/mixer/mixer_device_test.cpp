// The connection to the sound server underneath the mixer.
#include "mixer/mixer_device.h"

#include "tests/mixer/null_sink.h"
#include "tests/mixer/pactl.h"
#include "tests/mixer/scoped_variable.h"

#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

using mixer::MixerDevice;
using mixer::MixerLine;
using mixer::ChannelSide;

// A server that accepts the connection and never answers must not hold the caller.
TEST(MixerDevice, GivesUpOnASilentServer)
{
    // The socket is listened on but never served, so a connection is made yet no answer ever
    // comes. PULSE_SERVER names it with the unix: prefix.
    const QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath("native")));
    const ScopedVariable server("PULSE_SERVER", "unix:" + dir.filePath("native").toUtf8());

    // With a 300 ms limit, connect must come back with null rather than hold the caller.
    EXPECT_EQ(MixerDevice::connect(std::chrono::milliseconds(300)), nullptr);
}

TEST(MixerDevice, ReadsAnOutputChannelByChannel)
{
    // Right comes before left in the map, so channels and volumes must come back in the sink's own
    // order.
    const NullSink sink("front-right,front-left");
    // Volumes follow the map's order, giving right 1000 and left 2000.
    pactl::run({"set-sink-volume", sink.name(), "1000", "2000"});
    pactl::run({"set-sink-mute", sink.name(), "1"});
    const auto device = MixerDevice::connect();
    ASSERT_NE(device, nullptr);

    const auto outputs = device->outputs();
    ASSERT_TRUE(outputs);
    EXPECT_TRUE(std::any_of(outputs->cbegin(), outputs->cend(),
                            [&](const MixerLine &line) { return line.name == sink.name(); }));
    // The sink is looked up again by the index the server gave it.
    const auto output = device->output(sink.index());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->kind, MixerLine::Kind::Output);
    EXPECT_EQ(output->name, sink.name());
    EXPECT_EQ(output->channels, (QList<ChannelSide>{ChannelSide::Right, ChannelSide::Left}));
    EXPECT_EQ(output->volume, (QList<quint32>{1000, 2000}));
    EXPECT_TRUE(output->muted);
}

} // namespace
} // namespace tv::test
