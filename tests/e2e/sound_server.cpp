/*
 * Runs a private PulseAudio server with one null sink inside a temporary directory, and records
 * that sink's monitor with parec as raw mono 16-bit samples collected into a byte buffer. The
 * constructor starts the server and then polls it with pactl until it answers, leaving any failure
 * in m_error. Call startRecording before soundMs or trailingSilenceMs; both rescan the whole
 * buffer in 20 ms blocks, judged by their peak. stopRecording ends parec and keeps the bytes it
 * had already written.
 */
#include "tests/e2e/sound_server.h"

#include "tests/e2e/desktop.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace tv::test::e2e {

namespace {

constexpr int kRate = 16000;
constexpr int kBlockMs = 20;
// 16000 * 20 / 1000 = 320 samples (640 bytes) per block.
constexpr int kBlockSamples = kRate * kBlockMs / 1000;
// About -50 dBFS: far above the zeros of a silent sink, far below any narration.
constexpr int kSilencePeak = 100;
constexpr int kStartMs = 10000;

} // namespace

SoundServer::SoundServer()
{
    const QString dir = m_dir.path();
    QDir().mkpath(dir + "/home");
    QDir().mkpath(dir + "/run");
    QFile::setPermissions(dir + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir + "/home");
    env.insert("XDG_RUNTIME_DIR", dir + "/run");
    env.remove("PULSE_SERVER");
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(dir + "/pulse.log");
    // In the foreground, as a child of the test: it ends with the test whatever happens.
    m_server.start("pulseaudio",
                   {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir
                        + "/native",
                    "--load=module-null-sink sink_name=null", "--load=module-always-sink"});
    if (!m_server.waitForStarted(kStartMs)) {
        m_error = "cannot start pulseaudio: " + m_server.errorString();
        return;
    }
    m_address = "unix:" + dir + "/native";
    // A started process is not yet a listening socket, so pactl is retried, each try capped at 2 s
    // and all of them at 10 s.
    const bool up = waitUntil(
        [&] {
            QProcess info;
            QProcessEnvironment infoEnv = QProcessEnvironment::systemEnvironment();
            infoEnv.insert("PULSE_SERVER", m_address);
            info.setProcessEnvironment(infoEnv);
            info.start("pactl", {"info"});
            return info.waitForFinished(2000) && info.exitCode() == 0;
        },
        kStartMs);
    if (!up)
        m_error = "pulseaudio did not answer; see " + dir + "/pulse.log";
}

SoundServer::~SoundServer()
{
    stopRecording();
    // A polite stop first, then kill if the server is still running after 5 s.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

bool SoundServer::startRecording()
{
    // Stopping first ends any earlier parec and drops its connection, so only one reader is
    // connected and counting starts from an empty buffer.
    stopRecording();
    m_samples.clear();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", m_address);
    m_recorder.setProcessEnvironment(env);
    // Output is only appended when events run, which the caller's waitUntil supplies; blocks()
    // also reads directly.
    QObject::connect(&m_recorder, &QProcess::readyReadStandardOutput, &m_recorder,
                     [this] { readAvailable(); });
    m_recorder.start("parec", {"--device=null.monitor", "--raw", "--format=s16le",
                               "--channels=1", QStringLiteral("--rate=%1").arg(kRate),
                               "--latency-msec=20"});
    return m_recorder.waitForStarted(5000);
}

void SoundServer::readAvailable()
{
    if (m_recorder.isOpen())
        m_samples += m_recorder.readAllStandardOutput();
}

QList<bool> SoundServer::blocks()
{
    readAvailable();
    const auto *samples = reinterpret_cast<const qint16 *>(m_samples.constData());
    const qsizetype count = m_samples.size() / 2;
    QList<bool> result;
    // An odd last byte and a partial last block are left out until more samples arrive.
    for (qsizetype start = 0; start + kBlockSamples <= count; start += kBlockSamples) {
        int peak = 0;
        for (qsizetype i = start; i < start + kBlockSamples; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        // A block whose largest magnitude is exactly 100 still counts as silent.
        result << (peak > kSilencePeak);
    }
    return result;
}

int SoundServer::soundMs()
{
    return int(blocks().count(true)) * kBlockMs;
}

int SoundServer::trailingSilenceMs()
{
    const QList<bool> recorded = blocks();
    // With no sound, lastIndexOf gives -1 and the whole recording counts as silence: 10 blocks
    // give (10-1+1)*20 = 200 ms. With sound last in block 7 of 10, the result is (10-1-7)*20 = 40
    // ms.
    const qsizetype lastSound = recorded.lastIndexOf(true);
    return int(recorded.size() - 1 - lastSound) * kBlockMs;
}

void SoundServer::stopRecording()
{
    if (m_recorder.state() != QProcess::NotRunning) {
        m_recorder.kill();
        m_recorder.waitForFinished(3000);
    }
    // Collects what parec wrote before it died, so the totals include it.
    readAvailable();
    QObject::disconnect(&m_recorder, nullptr, nullptr, nullptr);
}

} // namespace tv::test::e2e
