#pragma once

#include <QString>

namespace tv::test {

// A null sink of its own for one test, so that tests running side by side on the same sound
// server never see each other's volume, mute or streams. Removed again on destruction.
class NullSink
{
public:
    // channelMap: the channel positions, comma-separated ("front-left,front-right", "mono").
    explicit NullSink(const QString &channelMap = "front-left,front-right");
    ~NullSink();
    NullSink(const NullSink &) = delete;
    NullSink &operator=(const NullSink &) = delete;

    QString name() const { return m_name; }
    quint32 index() const { return m_index; }

private:
    QString m_name;
    QString m_module;
    quint32 m_index = 0;
};

} // namespace tv::test
