// The media player's tempo: sounds rendered faster or slower keep their pitch and last
// 1/rate as long, bad files and limits fail with a reason, and the player plays the rendered
// sound to its real end through the test run's PulseAudio null sink.
#include "platform/media.h"
#include "platform/tempo_audio.h"
#include "tests/support/support.h"
#include "tests/support/tone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

constexpr int kToneMs = 1000;
constexpr int kToneHz = 1000;

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// What a rendered WAV holds: its length and the pitch of its left channel.
struct Heard
{
    double seconds = 0;
    double hz = 0;
};

Heard listen(const QByteArray &wav)
{
    constexpr int kHeader = 44;
    constexpr int kRate = 44100;
    constexpr int kFrame = 4; // 16-bit stereo
    if (wav.size() < kHeader || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    const qsizetype frames = (wav.size() - kHeader) / kFrame;
    auto left = [&](qsizetype i) {
        return qFromLittleEndian<qint16>(wav.constData() + kHeader + i * kFrame);
    };
    // Zero crossings upwards in the middle half, away from fades at the ends.
    const qsizetype from = frames / 4, to = frames * 3 / 4;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i)
        crossings += left(i - 1) < 0 && left(i) >= 0;
    return {double(frames) / kRate, to > from ? crossings * double(kRate) / double(to - from) : 0};
}

TEST(Tempo, ARenderedSoundKeepsItsPitchAndLastsOneOverTheRate)
{
    QTemporaryDir dir;
    const QString tone = writeFile(dir, "tone.wav", toneWav(kToneMs, kToneHz));
    ASSERT_FALSE(tone.isEmpty());
    const std::atomic_bool keepGoing{false};
    for (double rate : {0.75, 1.0, 1.25}) {
        SCOPED_TRACE(rate);
        const Result<QByteArray> wav = renderAtTempo(tone, rate, keepGoing);
        ASSERT_TRUE(wav) << wav.error();
        const Heard heard = listen(*wav);
        EXPECT_NEAR(heard.seconds, kToneMs / 1000.0 / rate, 0.05);
        EXPECT_NEAR(heard.hz, kToneHz, kToneHz * 0.02);
    }
}

TEST(Tempo, WhatCannotBeRenderedFailsWithAReason)
{
    QTemporaryDir dir;
    const QString tone = writeFile(dir, "tone.wav", toneWav(kToneMs, kToneHz));
    const QString garbage = writeFile(dir, "garbage.mp3", randomBytes(20000, 7));
    const QString empty = writeFile(dir, "empty.mp3", {});
    const std::atomic_bool keepGoing{false};
    const std::atomic_bool cancelled{true};
    struct Case
    {
        const char *what;
        QString path;
        double rate;
        const std::atomic_bool &cancel;
        TempoLimits limits;
    };
    const Case cases[] = {
        {"no file", dir.filePath("missing.mp3"), 0.75, keepGoing, {}},
        {"not a sound", garbage, 0.75, keepGoing, {}},
        {"empty file", empty, 0.75, keepGoing, {}},
        {"rate too low", tone, 0.1, keepGoing, {}},
        {"rate too high", tone, 8, keepGoing, {}},
        {"longer than the cap", tone, 0.75, keepGoing, {.maxBytes = 64 * 1024}},
        {"cancelled", tone, 0.75, cancelled, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<QByteArray> wav = renderAtTempo(c.path, c.rate, c.cancel, c.limits);
        ASSERT_FALSE(wav);
        EXPECT_FALSE(wav.error().empty());
    }
}

// Plays path at rate to its end and returns how long it was heard, from the start of playing
// to the end (a rendering before it does not count), or -1.
qint64 playToTheEnd(MediaPlayer &player, const QString &path, double rate)
{
    player.setPlaybackRate(rate);
    QList<int> states;
    QElapsedTimer clock;
    const QMetaObject::Connection watch =
        QObject::connect(&player, &MediaPlayer::playStateChange, [&](int state) {
            if (state == MediaPlayer::Playing && !clock.isValid())
                clock.start();
            states.append(state);
        });
    player.setUrl(path);
    const bool ended = waitUntil([&] { return states.contains(MediaPlayer::MediaEnded); }, 20000);
    const qint64 took = clock.isValid() ? clock.elapsed() : -1;
    QObject::disconnect(watch);
    if (!ended || !states.contains(MediaPlayer::Playing) || player.url() != path)
        return -1;
    return took;
}

TEST(Tempo, ThePlayerPlaysASlowerSoundToItsRealEnd)
{
    QTemporaryDir dir;
    const QString tone = writeFile(dir, "tone.wav", toneWav(3000, 440));
    MediaPlayer player;
    const qint64 normal = playToTheEnd(player, tone, 1.0);
    const qint64 slow = playToTheEnd(player, tone, 0.75);
    const qint64 fast = playToTheEnd(player, tone, 1.25);
    ASSERT_GT(normal, 0);
    ASSERT_GT(slow, 0);
    ASSERT_GT(fast, 0);
    // The end comes no earlier than the rendered sound's end: 4/3 and 4/5 of the 3 s recorded.
    // The start of playing adds a varying delay (up to half a second on a loaded machine), so
    // only lower bounds are tight; the fast sound must still end well before the slow one.
    EXPECT_GE(normal, 0.95 * 3000);
    EXPECT_GE(slow, 0.95 * 4000) << "the slow sound ended at the recorded length";
    EXPECT_GE(fast, 0.95 * 2400);
    EXPECT_LT(fast, slow - 800) << fast << " vs " << slow;
}

// Whether this process holds a descriptor open on path.
bool holdsOpen(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == wanted)
            return true;
    }
    return false;
}

TEST(Tempo, AnEndedSoundLetsGoOfItsFile)
{
    QTemporaryDir dir;
    const QString tone = writeFile(dir, "tone.wav", toneWav(300, 440));
    MediaPlayer player;
    for (double rate : {1.0, 0.75}) {
        SCOPED_TRACE(rate);
        ASSERT_GT(playToTheEnd(player, tone, rate), 0);
        EXPECT_TRUE(waitUntil([&] { return !holdsOpen(tone); }, 5000))
            << "the ended sound's file is still open";
        EXPECT_EQ(player.url(), tone);
        EXPECT_EQ(player.playState(), MediaPlayer::MediaEnded);
    }
}

TEST(Tempo, ANewSoundOrCloseDropsARenderingUnderWay)
{
    QTemporaryDir dir;
    const QString first = writeFile(dir, "first.wav", toneWav(3000, 440));
    const QString second = writeFile(dir, "second.wav", toneWav(500, 880));
    MediaPlayer player;
    player.setPlaybackRate(0.75);
    QList<int> states;
    QObject::connect(&player, &MediaPlayer::playStateChange,
                     [&](int state) { states.append(state); });

    player.setUrl(first);
    player.close();
    EXPECT_TRUE(player.url().isEmpty());
    QTest::qWait(500); // a dropped rendering would start playing in this time
    EXPECT_FALSE(states.contains(MediaPlayer::Playing));

    player.setUrl(first);
    player.setUrl(second);
    ASSERT_TRUE(waitUntil([&] { return states.contains(MediaPlayer::MediaEnded); }, 10000));
    EXPECT_EQ(player.url(), second);
    // Only the second sound played: one start, one end.
    EXPECT_EQ(states.count(MediaPlayer::Playing), 1);
}

} // namespace
} // namespace tv::test
