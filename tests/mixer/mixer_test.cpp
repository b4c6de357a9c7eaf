// The mixer against a null sink of the test run's sound server, read back with pactl.
#include "mixer/mixer.h"

#include "tests/mixer/null_sink.h"
#include "tests/mixer/pactl.h"
#include "tests/mixer/playback.h"
#include "tests/mixer/scoped_variable.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tv::test {
namespace {

using mixer::Mixer;
using Volumes = QMap<QString, quint32>;

// A sink of its own made the program's output for the test, as PULSE_SINK does for any
// PulseAudio client.
class OwnOutput
{
public:
    explicit OwnOutput(const QString &channelMap = "front-left,front-right")
        : sink(channelMap), m_chosen("PULSE_SINK", sink.name().toUtf8())
    {
    }

    // Puts every channel at a level no call of the tests produces, and unmutes.
    void reset() const
    {
        pactl::run({"set-sink-volume", sink.name(), "1234"});
        pactl::run({"set-sink-mute", sink.name(), "0"});
    }
    pactl::Line state() const { return pactl::sink(sink.name()).value_or(pactl::Line{}); }

    const NullSink sink;

private:
    const ScopedVariable m_chosen;
};

pactl::Line streamState(quint32 index)
{
    for (const pactl::Line &input : pactl::sinkInputs())
        if (input.index == index)
            return input;
    ADD_FAILURE() << "stream " << index << " is gone";
    return {};
}

// The stereo output's volume after OwnOutput::reset().
Volumes resetVolumes()
{
    return {{"front-left", 1234}, {"front-right", 1234}};
}

class MixerTest : public testing::Test
{
protected:
    const OwnOutput output;
    Mixer mixer;
};

// Expected values are on the server's scale: the level 0..65535 times 65536 / 65535, rounded.
TEST_F(MixerTest, SetVolumeBalancesTheOutput)
{
    ASSERT_TRUE(mixer.IsControl());
    struct Case
    {
        int balance;
        int volume;
        quint32 left;
        quint32 right;
    };
    const Case cases[] = {
        {50, 50, 32769, 32769},   // 32767.5 rounds to even: 32768
        {0, 100, 65536, 0},
        {100, 100, 0, 65536},
        {50, 0, 655, 655},        // raised to 1: 655.35 gives 655, never silence
        {25, 100, 65536, 32769},  // right 32767.5 rounds to even: 32768
        {75, 40, 13107, 26214},   // left round(26214 - 0.5 * 26214) = 13107
        {-40, 100, 65536, 0},     // balance held to 0..100
        {140, 100, 0, 65536},
        {50, 150, 65536, 65536},  // above 100 counts as 100
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(testing::Message() << "SetVolume(" << test.balance << ", " << test.volume
                                        << ", 0)");
        output.reset();
        mixer.SetVolume(test.balance, test.volume, 0);
        EXPECT_EQ(output.state().volume,
                  (Volumes{{"front-left", test.left}, {"front-right", test.right}}));
    }
}

TEST_F(MixerTest, MuteSwitchesTheOutput)
{
    ASSERT_TRUE(mixer.IsControl());
    output.reset();
    for (const bool muted : {true, true, false, true, false}) {
        mixer.Mute(0, muted);
        EXPECT_EQ(output.state().muted, muted);
    }
    EXPECT_EQ(output.state().volume, resetVolumes());
}

TEST_F(MixerTest, MissingLinesDoNothing)
{
    output.reset();
    mixer.SetVolume(0, 100, 0); // before the check: no line table yet
    mixer.Mute(0, true);
    ASSERT_TRUE(mixer.IsControl());
    for (const int number : {-1, 1, 11, 1000}) {
        mixer.SetVolume(0, 100, number);
        mixer.Mute(number, true);
    }
    const pactl::Line state = output.state();
    EXPECT_EQ(state.volume, resetVolumes());
    EXPECT_FALSE(state.muted);
}

TEST_F(MixerTest, StreamsOfTheOutputAreTheLinesAfterIt)
{
    const NullSink elsewhere;
    const Playback other(elsewhere.name());
    const Playback stream(output.sink.name());
    ASSERT_TRUE(mixer.IsControl());
    output.reset();

    mixer.SetVolume(0, 100, 1);
    mixer.Mute(1, true);
    mixer.SetVolume(0, 100, 2); // the other sink's stream is no line
    mixer.Mute(2, true);

    const pactl::Line played = streamState(stream.index());
    EXPECT_EQ(played.volume, (Volumes{{"front-left", 65536}, {"front-right", 0}}));
    EXPECT_TRUE(played.muted);
    const pactl::Line untouched = streamState(other.index());
    EXPECT_EQ(untouched.volume, (Volumes{{"front-left", 65536}, {"front-right", 65536}}));
    EXPECT_FALSE(untouched.muted);
    EXPECT_EQ(output.state().volume, resetVolumes());
    EXPECT_FALSE(output.state().muted);
}

TEST_F(MixerTest, KeepsTheFirstTenStreams)
{
    std::vector<std::unique_ptr<Playback>> streams;
    for (int count = 0; count <= Mixer::MaxStreams; ++count)
        streams.push_back(std::make_unique<Playback>(output.sink.name()));
    ASSERT_TRUE(mixer.IsControl());

    for (int number = 1; number <= Mixer::MaxStreams + 1; ++number)
        mixer.Mute(number, true);

    // Streams are listed in the server's order: the one started last comes last.
    for (int count = 0; count < Mixer::MaxStreams; ++count)
        EXPECT_TRUE(streamState(streams[count]->index()).muted) << "stream " << count;
    EXPECT_FALSE(streamState(streams.back()->index()).muted);
}

// Balance acts by channel position, not by channel order; lines that are not stereo get one
// level on every channel.
TEST(MixerLayout, BalanceFollowsTheChannelPositions)
{
    struct Case
    {
        QString channelMap;
        Volumes volumes; // after SetVolume(0, 50, 0): pan fully left at level 32768
    };
    const Case cases[] = {
        {"front-left,front-right", {{"front-left", 32769}, {"front-right", 0}}},
        {"front-right,front-left", {{"front-left", 32769}, {"front-right", 0}}},
        {"mono", {{"mono", 32769}}},
        {"front-left,front-right,rear-left,rear-right,front-center,lfe",
         {{"front-left", 32769},
          {"front-right", 32769},
          {"rear-left", 32769},
          {"rear-right", 32769},
          {"front-center", 32769},
          {"lfe", 32769}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.channelMap));
        const OwnOutput output(test.channelMap);
        Mixer mixer;
        ASSERT_TRUE(mixer.IsControl());
        mixer.SetVolume(0, 50, 0);
        EXPECT_EQ(output.state().volume, test.volumes);
    }
}

} // namespace
} // namespace tv::test
