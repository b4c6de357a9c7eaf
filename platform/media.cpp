#include "platform/media.h"

#include <QUrl>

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
                }
            });
}

void MediaPlayer::setUrl(const QString &path)
{
    m_url = path;
    m_player.stop();
    m_player.setSource(path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path));
    if (!path.isEmpty())
        m_player.play();
}

void MediaPlayer::close()
{
    m_player.stop();
    m_player.setSource(QUrl());
    m_url.clear();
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
