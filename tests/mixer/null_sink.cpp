/*
 * Loads a null sink through pactl under a fresh UUID-based name, then looks it up to learn its
 * index. Destruction unloads the module by the id pactl printed.
 */
#include "tests/mixer/null_sink.h"

#include "tests/mixer/pactl.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace tv::test {

NullSink::NullSink(const QString &channelMap)
{
    m_name = "toviread_mixer_" + QUuid::createUuid().toString(QUuid::Id128);
    m_module = pactl::run({"load-module", "module-null-sink", "sink_name=" + m_name,
                           "channel_map=" + channelMap})
                   .trimmed();
    const auto sink = pactl::sink(m_name);
    EXPECT_TRUE(sink) << "null sink " << qPrintable(m_name) << " did not appear";
    if (sink)
        m_index = sink->index;
}

NullSink::~NullSink()
{
    // An empty module id, as when pactl printed nothing, leaves nothing to unload.
    if (!m_module.isEmpty())
        pactl::run({"unload-module", m_module});
}

} // namespace tv::test
