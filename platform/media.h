#pragma once

#include <QAudioOutput>
#include <QBuffer>
#include <QFutureWatcher>
#include <QMediaPlayer>
#include <QObject>

#include <atomic>
#include <memory>

namespace tv {

// The media player control: setting the address starts playing it, close() stops and
// forgets it, and play-state changes are reported with the control's state numbers. At a
// playback rate other than 1 each sound is first rendered at that tempo with its pitch kept
// (off the UI thread) and then played from memory; its end is the rendered sound's end.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    // The control's play states.
    enum PlayState { Undefined = 0, Stopped = 1, Paused = 2, Playing = 3, MediaEnded = 8,
                     Transitioning = 9, Ready = 10 };

    explicit MediaPlayer(QObject *parent = nullptr);
    ~MediaPlayer() override;

    // Sets the file to play and starts it; "" only stops.
    void setUrl(const QString &path);
    QString url() const { return m_url; }
    void close();

    // Volume 0 to 100.
    void setVolume(int volume);
    int volume() const;

    PlayState playState() const { return m_state; }

    // Speed of the sounds set from now on, 0.25 to 4 (1: as recorded).
    void setPlaybackRate(double rate);
    double playbackRate() const { return m_rate; }

signals:
    void playStateChange(int newState);

private:
    void setState(PlayState state);
    void stopPlaying();
    void releaseSound();
    void renderAndPlay(const QString &path);
    void playRendered(const QString &path, const QByteArray &wav);

    QMediaPlayer m_player;
    QAudioOutput m_output;
    QBuffer m_rendered;
    QString m_url;
    PlayState m_state = Undefined;
    double m_rate = 1.0;
    // The rendering under way and its stop flag; dropping the watcher drops its result.
    std::unique_ptr<QFutureWatcher<QByteArray>> m_rendering;
    std::shared_ptr<std::atomic_bool> m_renderCancel;
    // Counts the sounds set and stopped, so a late step knows whether its sound is still on.
    quint64 m_soundNumber = 0;
};

} // namespace tv
