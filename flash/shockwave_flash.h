#pragma once

#include "flash/ruffle_view.h"
#include "swf/swf_reader.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace tv::flash {

// The Flash player control as the animation window uses it, over the Flash player in a
// RuffleView. The control is a plain widget; the view is its sibling and follows the
// control's place, size and visibility, so a fresh control per movie reuses one view.
//
// Frames are counted from 0 as the control counted them (CurrentFrame, FrameNum);
// TotalFrames is the count. ActionScript 1/2 movies are driven through our controller
// movie; ActionScript 3 movies play without frame control: CurrentFrame is estimated from
// the playing time and the frame rate, FrameNum does not move them, stop and play pause and
// resume the whole player.
class ShockwaveFlash : public QWidget
{
    Q_OBJECT
public:
    ShockwaveFlash(RuffleView &view, QWidget *parent = nullptr);
    ~ShockwaveFlash() override;

    // Movie: the path of the movie file. Setting it reads the movie's header at once (so
    // TotalFrames is valid right away) and starts loading it; a file that is no playable
    // movie leaves an empty player and error() says why.
    QString Movie() const { return m_path; }
    void setMovie(const QString &path);
    // Playing: true plays, false stops.
    bool Playing() const { return IsPlaying(); }
    void setPlaying(bool playing);
    // Loop: whether the movie starts again after its last frame (default true).
    bool Loop() const { return m_loop; }
    void setLoop(bool loop);
    int TotalFrames() const;
    // The frame shown, from the latest report of the player; never waits.
    int CurrentFrame() const;
    int FrameNum() const { return CurrentFrame(); }
    // Goes to frame (from 0) and stops there.
    void setFrameNum(int frame);
    // Whether the movie is playing, from the latest report of the player; never waits.
    bool IsPlaying() const;
    void play();
    void stop();

    double frameRate() const { return m_movie.header.frameRate; }
    bool actionScript3() const { return m_movie.actionScript3; }
    // Why the movie does not play (the reader's or the player's reason), or empty.
    QString error() const;
    // The controller (or, for ActionScript 3, the player) has reported the movie running: from
    // now on frame control acts at once.
    bool started() const { return m_started; }
    // The movie's first frame ran (ActionScript 3: the player read the movie).
    bool shown() const { return m_shown; }

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onState(const MovieState &state);
    void followGeometry();
    bool controllable() const { return m_id != 0 && !m_movie.actionScript3; }
    // The estimate for movies we cannot ask: frames played since the start.
    int estimatedFrame() const;

    QPointer<RuffleView> m_view;
    QString m_path;
    swf::Movie m_movie;
    QString m_readError;
    int m_id = 0;
    bool m_loop = true;
    bool m_started = false;
    bool m_shown = false;

    // What was asked for before the controller answered, sent once it does.
    bool m_wantPlaying = true;
    int m_pendingGoto = -1;

    // Latest known frame and playing state (the report, updated by our own commands).
    int m_frame = 0;
    bool m_playing = false;

    // ActionScript 3: playing time so far.
    QElapsedTimer m_clock;
    qint64 m_playedMs = 0;
};

} // namespace tv::flash
