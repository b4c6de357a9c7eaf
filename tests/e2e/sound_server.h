#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own with one null sink, and a recorder (parec) on that
// sink's monitor: what the programs under test play (PULSE_SERVER = address()) is measured
// without hearing the tests that run beside this one. The media framework picks its output
// device itself, so a sink of our own on the shared server would not be enough.
namespace tv::test::e2e {

class SoundServer
{
public:
    SoundServer();  // starts the server; check error()
    ~SoundServer(); // stops recording and the server

    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    QString error() const { return m_error; }
    // The PULSE_SERVER value for the programs under test.
    QString address() const { return m_address; }

    // Starts recording afresh (mono, 16 bits, 16 kHz).
    bool startRecording();
    // Milliseconds recorded so far with sound above silence (20 ms blocks whose peak is above
    // a small threshold); runs no events itself, the caller's wait does.
    int soundMs();
    // Milliseconds of silence at the end of the recording so far.
    int trailingSilenceMs();
    void stopRecording();

private:
    void readAvailable();
    // Whether each 20 ms block recorded so far holds sound.
    QList<bool> blocks();

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_address;
    QString m_error;
    QProcess m_recorder;
    QByteArray m_samples;
};

} // namespace tv::test::e2e
