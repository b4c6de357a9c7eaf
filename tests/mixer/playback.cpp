/*
 * Starts pacat feeding /dev/zero into the named sink. It then polls pactl's sink inputs up to 200
 * times, 25 ms apart (about five seconds), for the one whose process id is pacat's, and keeps its
 * index. The destructor kills pacat and waits for it.
 */
#include "tests/mixer/playback.h"

#include "tests/mixer/pactl.h"

#include <QThread>

#include <gtest/gtest.h>

namespace tv::test {

Playback::Playback(const QString &sinkName)
{
    m_process.setStandardInputFile("/dev/zero");
    m_process.start("pacat", {"--playback", "--device=" + sinkName});
    if (!m_process.waitForStarted()) {
        ADD_FAILURE() << "pacat did not start";
        // With no process there is no stream to find, so the index stays 0.
        return;
    }
    // The stream appears once pacat has connected; give it a few seconds at most.
    for (int attempt = 0; attempt < 200; ++attempt) {
        for (const pactl::Line &input : pactl::sinkInputs()) {
            if (input.processId == m_process.processId()) {
                m_index = input.index;
                return;
            }
        }
        QThread::msleep(25);
    }
    ADD_FAILURE() << "the stream of pacat never appeared on " << qPrintable(sinkName);
}

Playback::~Playback()
{
    m_process.kill();
    m_process.waitForFinished();
}

} // namespace tv::test
