#pragma once

#include "flash/flash_files.h"
#include "flash/flash_page.h"

#include <QJsonArray>
#include <QString>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <deque>
#include <memory>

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
// per movie. The view has a profile of its own, off the record (nothing kept on disk), whose
// only source is the view's scheme (flash_scheme.h): the page, Ruffle's files, the controller
// and the movie of the moment, from memory or the Ruffle folder. Every other request, every
// navigation away from the page and every new window is refused.
class RuffleView : public QWebEngineView
{
    Q_OBJECT
public:
    // ruffleFolder holds ruffle.js (see findRuffle); an empty folder gives a view that plays
    // nothing and reports error().
    explicit RuffleView(const QString &ruffleFolder, QWidget *parent = nullptr);
    ~RuffleView() override;

    // Why the view cannot play anything (no Flash player, no page), or empty.
    QString error() const { return m_error; }
    static QUrl controllerUrl();

    // Plays movie (the bytes of a SWF file) in a fresh player; the previous movie goes.
    // Returns its id, or 0 when the view cannot play (error()).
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

    // Declared in the order they are needed: the page goes before the profile it uses.
    QWebEngineProfile m_profile; // no storage name: off the record
    FlashFiles m_files;
    FlashRequestGuard m_guard;
    std::unique_ptr<FlashPage> m_page;
    QString m_error;
    bool m_pageReady = false;
    std::deque<QString> m_pending; // scripts waiting for the page
    int m_nextId = 1;
    int m_current = 0;
    QString m_copy; // the name the movie loaded last is served under
    MovieState m_state;
};

} // namespace tv::flash
