#pragma once

#include <QProcess>
#include <QString>

namespace tv::test {

// A stream playing silence into a sink (pacat reading /dev/zero) until destroyed.
class Playback
{
public:
    // Starts the stream and waits until the server lists it.
    explicit Playback(const QString &sinkName);
    ~Playback();
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    // The stream's sink input index.
    quint32 index() const { return m_index; }

private:
    QProcess m_process;
    quint32 m_index = 0;
};

} // namespace tv::test
