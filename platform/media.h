#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>

namespace tv {

// The media player control: setting the address starts playing it, close() stops and
// forgets it, and play-state changes are reported with the control's state numbers.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    // The control's play states.
    enum PlayState { Undefined = 0, Stopped = 1, Paused = 2, Playing = 3, MediaEnded = 8,
                     Transitioning = 9, Ready = 10 };

    explicit MediaPlayer(QObject *parent = nullptr);

    // Sets the file to play and starts it; "" only stops.
    void setUrl(const QString &path);
    QString url() const { return m_url; }
    void close();

    // Volume 0 to 100.
    void setVolume(int volume);
    int volume() const;

    PlayState playState() const { return m_state; }

signals:
    void playStateChange(int newState);

private:
    void setState(PlayState state);

    QMediaPlayer m_player;
    QAudioOutput m_output;
    QString m_url;
    PlayState m_state = Undefined;
};

} // namespace tv
