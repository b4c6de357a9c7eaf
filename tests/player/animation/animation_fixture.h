#pragma once

#include "player/animation/frm_swf.h"
#include "tests/mixer/null_sink.h"
#include "tests/mixer/scoped_variable.h"
#include "tests/player/player_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tv::test {

// An animation window over the reference servers with the demo data (list 7: three movies
// of 60 frames at 12 per second), its own null sound sink and the Flash player of the build.
class AnimationWindowTest : public ::testing::Test
{
protected:
    AnimationWindowTest();
    ~AnimationWindowTest() override;

    ReferenceServer &server() { return *m_env.server(); }
    // Sets the values the page command leaves and shows a loaded window (not modally).
    frmSWF &openWindow(qint16 position, qint16 listId, const QString &file);
    frmSWF &window() { return *m_window; }
    // Puts an enciphered movie of ours on the download server as download/res/swf/name.
    void addMovie(const QString &name, int frames, double rate = 24);
    // Puts the animation list text of list id on the client server.
    void addList(int id, const QString &text);
    // The requests for the animation list of id so far.
    int listRequests(int id) const;
    // The download requests for the animation name so far.
    int movieRequests(const QString &name) const;
    // The texts of the message boxes answered so far.
    QStringList messages() const;
    // Waits until the current movie has been loaded by the player.
    bool waitForMovie(int timeoutMs = 20000);

    // One output for the whole test program: the embedded browser keeps its sound stream on
    // the output it found first, across windows.
    static const NullSink &output();

    ScopedVariable m_output;
    ScopedVariable m_ruffle;
    PlayerEnvironment m_env;
    // Every message box is answered, so none can block a test.
    MessageBoxCloser m_boxes;
    std::unique_ptr<frmSWF> m_window;
};

} // namespace tv::test
