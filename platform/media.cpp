#include "platform/media.h"

#include "platform/tempo_audio.h"

#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace tv {

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent)
{
    m_player.setAudioOutput(&m_output);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                switch (state) {
                case QMediaPlayer::PlayingState: setState(Playing); break;
                case QMediaPlayer::PausedState: setState(Paused); break;
                case QMediaPlayer::StoppedState:
                    // The end of the media arrives right after the stop.
                    if (m_player.mediaStatus() != QMediaPlayer::EndOfMedia)
                        setState(Stopped);
                    break;
                }
            });
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia) {
                    setState(Stopped);
                    setState(MediaEnded);
                    // An ended sound lets go of its file (or rendering) once the end has been
                    // handled, unless a new sound was set meanwhile: nothing stays open between
                    // sounds.
                    const quint64 ended = m_soundNumber;
                    QMetaObject::invokeMethod(
                        this,
                        [this, ended] {
                            if (ended == m_soundNumber
                                && m_player.mediaStatus() == QMediaPlayer::EndOfMedia)
                                releaseSound();
                        },
                        Qt::QueuedConnection);
                }
            });
}

MediaPlayer::~MediaPlayer()
{
    stopPlaying();
}

void MediaPlayer::setUrl(const QString &path)
{
    m_url = path;
    stopPlaying();
    if (path.isEmpty())
        return;
    if (qFuzzyCompare(m_rate, 1.0)) {
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
    } else {
        renderAndPlay(path);
    }
}

void MediaPlayer::close()
{
    stopPlaying();
    m_url.clear();
}

void MediaPlayer::setPlaybackRate(double rate)
{
    m_rate = qBound(0.25, rate, 4.0);
}

void MediaPlayer::stopPlaying()
{
    ++m_soundNumber;
    if (m_renderCancel)
        m_renderCancel->store(true);
    m_renderCancel.reset();
    m_rendering.reset();
    m_player.stop();
    releaseSound();
}

void MediaPlayer::releaseSound()
{
    m_player.setSource(QUrl());
    m_rendered.close();
    m_rendered.setData(QByteArray());
}

void MediaPlayer::renderAndPlay(const QString &path)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    const double rate = m_rate;
    m_renderCancel = cancel;
    m_rendering = std::make_unique<QFutureWatcher<QByteArray>>();
    QFutureWatcher<QByteArray> *watcher = m_rendering.get();
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, path, watcher] { playRendered(path, watcher->result()); });
    // Rendered on the thread pool; a newer sound, close() or the player's end drops the
    // watcher and raises the stop flag, so a stale result is never played.
    watcher->setFuture(QtConcurrent::run([path, rate, cancel] {
        Result<QByteArray> wav = renderAtTempo(path, rate, *cancel);
        return wav ? std::move(wav).value() : QByteArray();
    }));
}

void MediaPlayer::playRendered(const QString &path, const QByteArray &wav)
{
    m_renderCancel.reset();
    if (wav.isEmpty()) {
        // A sound that cannot be rendered at this tempo is still heard, as recorded.
        m_player.setSource(QUrl::fromLocalFile(path));
    } else {
        m_rendered.setData(wav);
        m_rendered.open(QIODevice::ReadOnly);
        m_player.setSourceDevice(&m_rendered, QUrl(QStringLiteral("narration.wav")));
    }
    m_player.play();
}

void MediaPlayer::setVolume(int volume)
{
    m_output.setVolume(static_cast<float>(qBound(0, volume, 100)) / 100.0f);
}

int MediaPlayer::volume() const
{
    return qRound(m_output.volume() * 100.0f);
}

void MediaPlayer::setState(PlayState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit playStateChange(state);
}

} // namespace tv
