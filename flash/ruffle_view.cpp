/*
 * Hosts the player page in a web view and drives it through script calls. The constructor wires
 * the view's own profile to the file server and the request guard, registers the page, its script,
 * the controller movie and the Ruffle folder's files, then loads the page. load, unload, call and
 * run become tvLoad, tvUnload, tvCall and tvRun scripts, which runScript holds until loadFinished.
 * The page reports back through its title ("tv:" plus JSON); onTitleChanged parses that into a
 * MovieState for the current movie and emits it.
 */
#include "flash/ruffle_view.h"
#include "browser/web_engine_start.h"

#include "swf/controller_movie.h"
#include "flash/flash_scheme.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace tv::flash {

namespace {

constexpr auto kPage = "player.html";
constexpr auto kPageScript = "player.js";
constexpr auto kController = "controller.swf";
constexpr std::size_t kMaxPending = 64;

// A value as a script literal (JSON is valid script).
QString literal(const QJsonValue &value)
{
    // Wrapping the value in a one-element array lets QJsonDocument serialize any value, strings
    // and numbers included; mid(1).chopped(1) then strips the brackets, so the string a"b becomes
    // "a\"b" and the number 5 becomes 5.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

QByteArray resource(const QString &path)
{
    QFile file(path);
    // A resource that cannot be opened reads as empty, which the constructor treats as missing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// m_page is built with &m_profile, which is constructed before it because it is declared earlier.
RuffleView::RuffleView(const QString &ruffleFolder, QWidget *parent)
    : QWebEngineView(startedWebEngine(parent)), m_page(std::make_unique<FlashPage>(flashUrl(QString::fromLatin1(kPage)), &m_profile))
{
    // The handler and the interceptor are set before anything loads, so the very first request
    // already passes through them.
    m_profile.installUrlSchemeHandler(kFlashScheme, &m_files);
    m_profile.setUrlRequestInterceptor(&m_guard);
    setPage(m_page.get());

    setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings *web = m_page->settings();
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    web->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    web->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    web->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    m_page->setBackgroundColor(Qt::black);
    connect(this, &QWebEngineView::loadFinished, this, &RuffleView::onLoadFinished);
    connect(this, &QWebEngineView::titleChanged, this, &RuffleView::onTitleChanged);

    // After either early return the page is never loaded; the non-empty m_error makes load return
    // 0 and runScript drop every later script.
    if (ruffleFolder.isEmpty()) {
        m_error = QStringLiteral("no Flash player folder");
        return;
    }
    const QByteArray pageBytes = resource(QStringLiteral(":/flash/ruffle_page.html"));
    const QByteArray script = resource(QStringLiteral(":/flash/ruffle_page.js"));
    if (pageBytes.isEmpty() || script.isEmpty()) {
        m_error = QStringLiteral("the player page is missing from the program");
        return;
    }
    m_files.addBytes(QString::fromLatin1(kPage), pageBytes);
    m_files.addBytes(QString::fromLatin1(kPageScript), script);
    m_files.addBytes(QString::fromLatin1(kController), swf::controllerMovie());
    // Ruffle's script, the chunk it loads and its WebAssembly builds, by the names it asks for.
    const QDir folder(ruffleFolder);
    // Only files matching these patterns are registered; nothing else in the folder is added.
    const QStringList ruffleFiles = folder.entryList(
        {QStringLiteral("ruffle.js"), QStringLiteral("core.ruffle.*.js"), QStringLiteral("*.wasm")}, QDir::Files);
    for (const QString &name : ruffleFiles)
        m_files.addFile(name, folder.filePath(name));
    // The page is loaded only after every file is registered, so its first requests find them.
    QWebEngineView::load(flashUrl(QString::fromLatin1(kPage)));
}

RuffleView::~RuffleView()
{
    // The page goes before the profile (members), and the view must not keep pointing at it.
    setPage(nullptr);
}

QUrl RuffleView::controllerUrl()
{
    return flashUrl(QString::fromLatin1(kController));
}

void RuffleView::onLoadFinished(bool ok)
{
    // A failed load sets m_error unless an earlier reason is already there, so from then on
    // runScript drops every script instead of queueing it.
    if (!ok) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the Flash player page did not load");
        m_pending.clear();
        return;
    }
    m_pageReady = true;
    // Queued scripts run in the order they were asked for.
    while (!m_pending.empty()) {
        page()->runJavaScript(m_pending.front());
        m_pending.pop_front();
    }
}

void RuffleView::runScript(const QString &script)
{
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
    // Ids start at 1 and only grow, so 0 stays free to mean no movie.
    const int id = m_nextId++;
    // Each movie gets a name of its own: the player may still read the previous one.
    const QString copy = QStringLiteral("movie-%1.swf").arg(id);
    // The new copy is added before the old one is removed: the second load serves movie-2.swf and
    // only then drops movie-1.swf.
    m_files.addBytes(copy, movie);
    if (!m_copy.isEmpty())
        m_files.remove(m_copy);
    m_copy = copy;
    m_current = id;
    // The state is reset at once, so state() shows the new id before the page has reported
    // anything.
    m_state = MovieState{};
    m_state.id = id;
    const QUrl url = flashUrl(copy);
    runScript(QStringLiteral("tvLoad(%1, %2);").arg(id).arg(literal(QString::fromUtf8(url.toEncoded()))));
    return id;
}

void RuffleView::unload(int id)
{
    // A stale id is ignored, so unloading an older movie after a newer load changes nothing.
    if (id != m_current)
        return;
    m_current = 0;
    m_state = MovieState{};
    runScript(QStringLiteral("tvUnload();"));
}

void RuffleView::call(int id, const QString &name, const QJsonArray &args)
{
    QString list;
    // Each argument adds ", " and its literal: name tvGoto with [5] on movie 3 gives tvCall(3,
    // "tvGoto", 5);
    for (const QJsonValue &arg : args)
        list += QStringLiteral(", ") + literal(arg);
    runScript(QStringLiteral("tvCall(%1, %2%3);").arg(id).arg(literal(name), list));
}

void RuffleView::run(int id, bool running)
{
    runScript(QStringLiteral("tvRun(%1, %2);").arg(id).arg(running ? "true" : "false"));
}

void RuffleView::onTitleChanged(const QString &title)
{
    // Titles without the tv: prefix are ordinary page titles and are ignored.
    if (!title.startsWith(QLatin1String("tv:")))
        return;
    // Invalid JSON gives an empty object, so id reads 0 and the report is dropped below.
    const QJsonObject report = QJsonDocument::fromJson(title.mid(3).toUtf8()).object();
    MovieState state;
    state.id = report.value(QStringLiteral("id")).toInt();
    if (state.id == 0 || state.id != m_current)
        return;
    state.error = report.value(QStringLiteral("e")).toString();
    state.shown = report.value(QStringLiteral("f")).toBool();
    const QJsonObject meta = report.value(QStringLiteral("m")).toObject();
    // A non-empty metadata object counts as the player having read the movie's header.
    state.loaded = !meta.isEmpty();
    // "frame,total,playing" from the controller
    const QStringList fields = report.value(QStringLiteral("s")).toString().split(u',');
    // For example, "12,40,1" gives frame 12 and playing true. The total is parsed only to check
    // that it is a number; controlled needs both frame and total to parse.
    if (fields.size() == 3) {
        bool okFrame = false, okTotal = false;
        state.frame = fields[0].toInt(&okFrame);
        fields[1].toInt(&okTotal);
        state.playing = fields[2].trimmed() == QLatin1String("1");
        state.controlled = okFrame && okTotal;
    }
    // The whole state is replaced, so any field missing from the report falls back to its default.
    m_state = state;
    emit stateChanged(m_state);
}

} // namespace tv::flash
