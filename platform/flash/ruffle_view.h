#pragma once

#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>

#include <deque>

namespace tv::flash {

// What the page last reported about its movie.
struct MovieState
{
    int id = 0;            // the movie reported on (0: none)
    bool controlled = false; // the controller answered: frame, total and playing are known
    int frame = 0;         // counted from 1
    bool playing = false;  // the timeline moved since the previous frame
    bool loaded = false;   // the player read the movie's header
    bool shown = false;    // the movie's first frame ran
    QString error;         // the player could not load the movie
};

// The web page that runs the Flash player (Ruffle): one long-lived view, one movie at a time,
// each in a fresh player element, so the player's code is compiled once per view, not once
// per movie. Owns a private folder for the page, the controller movie and the movie copies.
class RuffleView : public QWebEngineView
{
    Q_OBJECT
public:
    // ruffleFolder holds ruffle.js (see findRuffle); an empty folder gives a view that plays
    // nothing and reports error().
    explicit RuffleView(const QString &ruffleFolder, QWidget *parent = nullptr);

    // Why the view cannot play anything (no Flash player, no private folder), or empty.
    QString error() const { return m_error; }
    QString workFolder() const { return m_work.path(); }
    QUrl controllerUrl() const;

    // Plays movie (the bytes of a SWF file) in a fresh player; the previous movie goes.
    // Returns its id, or 0 when the view cannot play (error()) or write the movie's copy.
    int load(const QByteArray &movie);
    // Removes movie id, if it is still the one loaded.
    void unload(int id);
    // Calls the controller's callback name with args on movie id (ignored for another id).
    void call(int id, const QString &name, const QJsonArray &args = {});
    // Runs or pauses the whole player of movie id.
    void run(int id, bool running);

    MovieState state() const { return m_state; }

signals:
    // The page reported a new state.
    void stateChanged(const tv::flash::MovieState &state);

private:
    void onLoadFinished(bool ok);
    void onTitleChanged(const QString &title);
    void runScript(const QString &script);

    QTemporaryDir m_work;
    QString m_error;
    bool m_pageReady = false;
    std::deque<QString> m_pending; // scripts waiting for the page
    int m_nextId = 1;
    int m_current = 0;
    QString m_copy; // the file of the movie loaded last
    MovieState m_state;
};

} // namespace tv::flash
