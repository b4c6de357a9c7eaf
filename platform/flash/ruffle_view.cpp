/*
 * Hosts the Flash player in a web view. The constructor writes a player page and the controller
 * movie into a private temporary folder and loads that page; each movie is then written there as
 * its own file and handed to page functions by script. Scripts sent before the page has loaded
 * wait in a bounded queue that onLoadFinished drains in order, and any construction error turns
 * load and runScript into no-ops. The page reports back through its document title, prefixed "tv:"
 * and carrying JSON, which onTitleChanged turns into a MovieState for the current movie id only.
 */
#include "platform/flash/ruffle_view.h"

#include "platform/flash/controller_movie.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace tv::flash {

namespace {

constexpr auto kPage = "player.html";
constexpr auto kController = "controller.swf";
// Once this many scripts are queued, each new one drops the oldest first.
constexpr std::size_t kMaxPending = 64;

// Writes a private working file: no sync to disk, it lives only as long as the view.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    // True only when the open, a full-length write and the flush all succeed; a short write counts
    // as failure.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           file.flush();
}

// A value as a script literal (JSON is valid script).
QString literal(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets any value, bare strings included, go through
    // QJsonDocument; the outer brackets are then cut off, so the string a"b becomes ["a\"b"] and
    // then "a\"b".
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

RuffleView::RuffleView(const QString &ruffleFolder, QWidget *parent) : QWebEngineView(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    // The page is a local file that loads ruffle.js and the movie copies by file URL.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page()->setBackgroundColor(Qt::black);
    // Connected before any early return below; with an error set, no page is loaded here.
    connect(this, &QWebEngineView::loadFinished, this, &RuffleView::onLoadFinished);
    connect(this, &QWebEngineView::titleChanged, this, &RuffleView::onTitleChanged);

    if (ruffleFolder.isEmpty()) {
        m_error = QStringLiteral("no Flash player folder");
        return;
    }
    // The temporary folder is created with the object; without it there is nowhere to write the
    // page.
    if (!m_work.isValid()) {
        m_error = QStringLiteral("no private folder for the Flash player: %1").arg(m_work.errorString());
        return;
    }
    QFile templ(QStringLiteral(":/flash/ruffle_page.html"));
    if (!templ.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("the player page is missing from the program");
        return;
    }
    const QUrl ruffleJs = QUrl::fromLocalFile(QDir(ruffleFolder).filePath(QStringLiteral("ruffle.js")));
    QByteArray page = templ.readAll();
    // The template's @RUFFLE_JS@ marker becomes the encoded file URL of ruffle.js in ruffleFolder.
    page.replace("@RUFFLE_JS@", ruffleJs.toEncoded());
    const QString pagePath = QDir(m_work.path()).filePath(QString::fromLatin1(kPage));
    // The page and the controller movie both go into the private folder; either write failing
    // leaves the view with an error.
    if (!writeFile(pagePath, page) ||
        !writeFile(QDir(m_work.path()).filePath(QString::fromLatin1(kController)),
                   swf::controllerMovie())) {
        m_error = QStringLiteral("cannot write the player page into %1").arg(m_work.path());
        return;
    }
    // From here until loadFinished, runScript queues every script.
    QWebEngineView::load(QUrl::fromLocalFile(pagePath));
}

QUrl RuffleView::controllerUrl() const
{
    return QUrl::fromLocalFile(QDir(m_work.path()).filePath(QString::fromLatin1(kController)));
}

void RuffleView::onLoadFinished(bool ok)
{
    // A failed load keeps any earlier error message and drops the queue; with m_error set,
    // runScript ignores every later script.
    if (!ok) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the Flash player page did not load");
        m_pending.clear();
        return;
    }
    m_pageReady = true;
    // Queued scripts run in the order they were sent.
    while (!m_pending.empty()) {
        page()->runJavaScript(m_pending.front());
        m_pending.pop_front();
    }
}

void RuffleView::runScript(const QString &script)
{
    // A view with an error neither runs nor keeps a script.
    if (!m_error.isEmpty())
        return;
    if (m_pageReady) {
        page()->runJavaScript(script);
        return;
    }
    // Until the page is ready only the latest commands matter; keep a bounded number.
    if (m_pending.size() >= kMaxPending)
        m_pending.pop_front();
    m_pending.push_back(script);
}

int RuffleView::load(const QByteArray &movie)
{
    if (!m_error.isEmpty())
        return 0;
    // Ids count up from 1 and are taken even when the write fails, so an id is not handed out
    // twice and 0 stays free to mean no movie.
    const int id = m_nextId++;
    // Each movie gets a file of its own: the player may still read the previous one.
    const QString copy = QDir(m_work.path()).filePath(QStringLiteral("movie-%1.swf").arg(id));
    if (!writeFile(copy, movie))
        return 0;
    // The previous copy is removed only once the new one is written; resetting the state makes
    // reports about the old id count as stale.
    if (!m_copy.isEmpty())
        QFile::remove(m_copy);
    m_copy = copy;
    m_current = id;
    m_state = MovieState{};
    m_state.id = id;
    const QUrl url = QUrl::fromLocalFile(copy);
    runScript(QStringLiteral("tvLoad(%1, %2);").arg(id).arg(literal(QString::fromUtf8(url.toEncoded()))));
    return id;
}

void RuffleView::unload(int id)
{
    // A stale id is ignored, so a late unload cannot remove a newer movie.
    if (id != m_current)
        return;
    m_current = 0;
    m_state = MovieState{};
    runScript(QStringLiteral("tvUnload();"));
}

void RuffleView::call(int id, const QString &name, const QJsonArray &args)
{
    QString list;
    for (const QJsonValue &arg : args)
        list += QStringLiteral(", ") + literal(arg);
    // Each argument becomes a ", literal" piece after the quoted name; for example id 3, name
    // "seek" and args [5] give tvCall(3, "seek", 5);.
    runScript(QStringLiteral("tvCall(%1, %2%3);").arg(id).arg(literal(name), list));
}

void RuffleView::run(int id, bool running)
{
    runScript(QStringLiteral("tvRun(%1, %2);").arg(id).arg(running ? "true" : "false"));
}

void RuffleView::onTitleChanged(const QString &title)
{
    // Titles without the "tv:" prefix are the page's own and are ignored.
    if (!title.startsWith(QLatin1String("tv:")))
        return;
    // A title that is not a JSON object gives an empty object, hence id 0 and the early return
    // below.
    const QJsonObject report = QJsonDocument::fromJson(title.mid(3).toUtf8()).object();
    MovieState state;
    state.id = report.value(QStringLiteral("id")).toInt();
    if (state.id == 0 || state.id != m_current)
        return;
    state.error = report.value(QStringLiteral("e")).toString();
    state.shown = report.value(QStringLiteral("f")).toBool();
    const QJsonObject meta = report.value(QStringLiteral("m")).toObject();
    state.loaded = !meta.isEmpty();
    // "frame,total,playing" from the controller
    const QStringList fields = report.value(QStringLiteral("s")).toString().split(u',');
    // Only a list of exactly three fields sets controlled; the total is parsed only to check that
    // it is a number. For example "12,40,1" gives frame 12, playing true and controlled true.
    if (fields.size() == 3) {
        bool okFrame = false, okTotal = false;
        state.frame = fields[0].toInt(&okFrame);
        fields[1].toInt(&okTotal);
        state.playing = fields[2].trimmed() == QLatin1String("1");
        state.controlled = okFrame && okTotal;
    }
    // The whole state is replaced, so a field missing from a report falls back to its default.
    m_state = state;
    emit stateChanged(m_state);
}

} // namespace tv::flash
