/*
 * Adapts a shared RuffleView to the control's property interface. setMovie reads the SWF header
 * and hands the player either the raw bytes (ActionScript 3) or a copy with the controller added,
 * keeping only the header. Commands given before the player reports the movie ready are held in
 * m_wantPlaying and m_pendingGoto and sent from onState once started. For ActionScript 3, a clock
 * started and stopped by play and stop stands in for frame reports. Move, resize, show and hide
 * events keep the sibling view over the control.
 */
#include "flash/shockwave_flash.h"

#include "swf/controller_movie.h"

#include <algorithm>
#include <cmath>

namespace tv::flash {

ShockwaveFlash::ShockwaveFlash(RuffleView &view, QWidget *parent) : QWidget(parent), m_view(&view)
{
    setObjectName(QStringLiteral("Flash"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The view must share the control's parent, because it takes this control's geometry(), which
    // is in parent coordinates.
    if (view.parentWidget() != parent)
        view.setParent(parent);
    connect(&view, &RuffleView::stateChanged, this, &ShockwaveFlash::onState);
    followGeometry();
}

ShockwaveFlash::~ShockwaveFlash()
{
    // m_view is a QPointer, so a view already destroyed is skipped; unload itself ignores an id
    // that is no longer current.
    if (m_view) {
        m_view->unload(m_id);
        m_view->hide();
    }
}

void ShockwaveFlash::setMovie(const QString &path)
{
    // Every field tied to the previous movie is reset here, but m_wantPlaying and m_loop carry
    // over to the new one.
    if (m_view && m_id)
        m_view->unload(m_id);
    m_path = path;
    m_id = 0;
    m_movie = swf::Movie{};
    m_readError.clear();
    m_started = false;
    m_shown = false;
    m_frame = 0;
    m_playing = false;
    m_pendingGoto = -1;
    m_playedMs = 0;
    m_clock.invalidate();
    if (!m_view)
        return;

    swf::ReadResult read = swf::readMovieFile(path);
    if (!read.ok()) {
        m_readError = read.error;
        return;
    }
    m_movie = std::move(read.movie);
    // The copy the player loads: with the controller for movies we can drive.
    const QByteArray bytes =
        m_movie.actionScript3
            ? m_movie.data
            : swf::movieWithController(m_movie, QString::fromUtf8(RuffleView::controllerUrl().toEncoded()));
    m_movie.data = QByteArray(); // the header fields are all that is needed from here on
    m_id = m_view->load(bytes);
    // An id of 0 means the view cannot play, and its reason becomes this control's error.
    if (m_id == 0) {
        m_readError = m_view->error();
        return;
    }
    // Until the player reports, m_playing shows what was asked for.
    m_playing = m_wantPlaying;
    followGeometry();
}

void ShockwaveFlash::setPlaying(bool playing)
{
    if (playing)
        play();
    else
        stop();
}

void ShockwaveFlash::setLoop(bool loop)
{
    m_loop = loop;
    // Before start, onState sends the loop choice once the movie is ready, and only when it is
    // false.
    if (controllable() && m_started)
        m_view->call(m_id, QStringLiteral("tvLoop"), {loop});
}

int ShockwaveFlash::TotalFrames() const
{
    return m_movie.header.frameCount;
}

int ShockwaveFlash::estimatedFrame() const
{
    // At 24 fps with 2500 ms played, frames = floor(2500*24/1000) = 60. On a 40-frame movie that
    // gives 20 when looping; otherwise it is clamped to 39.
    if (TotalFrames() <= 0 || frameRate() <= 0)
        return 0;
    const qint64 ms = m_playedMs + (m_clock.isValid() ? m_clock.elapsed() : 0);
    const auto frames = qint64(std::floor(double(ms) * frameRate() / 1000.0));
    if (m_loop)
        return int(frames % TotalFrames());
    return int(std::min<qint64>(frames, TotalFrames() - 1));
}

int ShockwaveFlash::CurrentFrame() const
{
    if (m_id == 0)
        return 0;
    if (m_movie.actionScript3)
        return estimatedFrame();
    return m_frame;
}

bool ShockwaveFlash::IsPlaying() const
{
    if (m_id == 0)
        return false;
    if (m_movie.actionScript3)
        return m_clock.isValid();
    return m_playing;
}

void ShockwaveFlash::setFrameNum(int frame)
{
    if (m_id == 0 || m_movie.actionScript3)
        return; // no seeking in movies we cannot drive
    // On a 40-frame movie, 50 becomes 39; tvGoto counts from 1, hence frame + 1.
    frame = std::clamp(frame, 0, std::max(0, TotalFrames() - 1));
    m_wantPlaying = false;
    m_frame = frame;
    m_playing = false;
    if (m_started)
        m_view->call(m_id, QStringLiteral("tvGoto"), {frame + 1});
    else
        m_pendingGoto = frame;
}

void ShockwaveFlash::play()
{
    m_wantPlaying = true;
    if (m_id == 0)
        return;
    m_playing = true;
    if (m_movie.actionScript3) {
        // The clock starts only once the player has read the movie, and a running clock is not
        // restarted. Before start, onState starts it if playing is still wanted.
        if (!m_clock.isValid() && m_started)
            m_clock.start();
        m_view->run(m_id, true);
    } else if (m_started) {
        m_view->call(m_id, QStringLiteral("tvPlay"));
    }
}

void ShockwaveFlash::stop()
{
    m_wantPlaying = false;
    if (m_id == 0)
        return;
    m_playing = false;
    if (m_movie.actionScript3) {
        // The elapsed stretch is added to m_playedMs, so the estimate resumes from there on the
        // next play.
        if (m_clock.isValid()) {
            m_playedMs += m_clock.elapsed();
            m_clock.invalidate();
        }
        m_view->run(m_id, false);
    } else if (m_started) {
        m_view->call(m_id, QStringLiteral("tvStop"));
    }
}

QString ShockwaveFlash::error() const
{
    if (!m_readError.isEmpty())
        return m_readError;
    if (!m_view)
        return QStringLiteral("no Flash player");
    if (!m_view->error().isEmpty())
        return m_view->error();
    // The page's error counts only when its latest report is about this movie.
    if (m_id != 0 && m_view->state().id == m_id)
        return m_view->state().error;
    return {};
}

void ShockwaveFlash::onState(const MovieState &state)
{
    if (m_id == 0 || state.id != m_id)
        return;
    // ActionScript 3 movies are ready once loaded; others are ready only when the controller
    // answers with frame data.
    const bool ready = m_movie.actionScript3 ? state.loaded : state.controlled;
    if (ready && !m_started) {
        m_started = true;
        if (m_movie.actionScript3) {
            // An ActionScript 3 movie runs from the moment it loads, so when stop was asked
            // earlier the whole player is paused now.
            if (m_wantPlaying)
                m_clock.start();
            else
                m_view->run(m_id, false);
        } else {
            if (!m_loop)
                m_view->call(m_id, QStringLiteral("tvLoop"), {false});
            // A pending goto takes precedence; tvStop is sent only when there is none and playing
            // was not wanted.
            if (m_pendingGoto >= 0)
                m_view->call(m_id, QStringLiteral("tvGoto"), {m_pendingGoto + 1});
            else if (!m_wantPlaying)
                m_view->call(m_id, QStringLiteral("tvStop"));
            m_pendingGoto = -1;
        }
    }
    // For controlled movies, a controller answer counts as shown even without the page's f flag.
    if (!m_shown && (m_movie.actionScript3 ? state.loaded : state.shown || state.controlled))
        m_shown = true;
    if (!m_movie.actionScript3 && state.controlled) {
        // The controller counts from 1 and the control from 0, so a reported frame 12 becomes 11,
        // and 0 stays 0.
        m_frame = std::max(0, state.frame - 1);
        m_playing = state.playing;
    }
}

void ShockwaveFlash::followGeometry()
{
    if (!m_view)
        return;
    m_view->setGeometry(geometry());
    // Until it has a movie the control shows nothing, and the page is not drawn either.
    m_view->setVisible(isVisible() && m_id != 0);
    // The view is raised above its siblings after each update, so it stays over the control.
    m_view->raise();
}

void ShockwaveFlash::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    followGeometry();
}

void ShockwaveFlash::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followGeometry();
}

void ShockwaveFlash::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followGeometry();
}

void ShockwaveFlash::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    followGeometry();
}

} // namespace tv::flash
