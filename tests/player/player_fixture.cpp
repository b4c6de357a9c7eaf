/*
 * Test helpers for the player. LinkRecorder runs a link server on a thread of its own and gathers
 * its commands under a mutex. evaluate and loadCountingPage spin the event loop until the browser
 * answers or time runs out. MessageBoxCloser polls for modal message boxes. PlayerEnvironment
 * points environment variables at temporary folders and a reference server (or a dead port), then
 * restores each variable in reverse order when it is destroyed.
 */
#include "tests/player/player_fixture.h"

#include "browser/browser.h"
#include "platform/link.h"
#include "platform/settings.h"
#include "platform/wait.h"
#include "player/catalog/frm_main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMutexLocker>
#include <QTimer>

namespace tv::test {

LinkRecorder::LinkRecorder()
    : m_server(std::make_unique<link::Server>(link::kLauncherApplication, link::kLauncherTopic,
                                              [this](const QString &command) {
                                                  // The callback runs on the server's thread, so it
                                                  // appends under the same mutex that commands()
                                                  // takes.
                                                  QMutexLocker lock(&m_mutex);
                                                  m_commands.append(command);
                                              }))
{
    // The thread runs before the server moves onto it. The blocking call makes listen() run there,
    // and the constructor returns only once the server is listening.
    m_thread.start();
    m_server->moveToThread(&m_thread);
    QMetaObject::invokeMethod(m_server.get(), [this] { m_server->listen(); },
                              Qt::BlockingQueuedConnection);
}

LinkRecorder::~LinkRecorder()
{
    // The server's sockets belong to its thread: it goes there.
    link::Server *server = m_server.release();
    // release() keeps the unique_ptr from deleting on the test thread. The delete is waited for
    // before the thread quits.
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QStringList LinkRecorder::commands() const
{
    QMutexLocker lock(&m_mutex);
    // A copy, so callers never touch the list that the server thread appends to.
    return m_commands;
}

namespace {

// A page that counts what reaches it, so a test can ask afterwards.
constexpr char kCountingPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<title>目录</title></head>
<body style="margin:0;width:100vw;height:100vh;background:#fff8e0">
<script>
var seen = {left: 0, rightDown: 0, rightUp: 0, context: 0, menuKey: 0};
document.addEventListener('mousedown', e => { if (e.button === 2) seen.rightDown++; });
document.addEventListener('mouseup', e => { if (e.button === 2) seen.rightUp++; });
document.addEventListener('click', e => { seen.left++; });
document.addEventListener('contextmenu', e => { seen.context++; });
document.addEventListener('keydown', e => { if (e.key === 'ContextMenu') seen.menuKey++; });
</script></body></html>)";

} // namespace

QVariant evaluate(WebBrowser &browser, const QString &script)
{
    // The optional tells "no result yet" apart from a result that is an empty QVariant. After 5000
    // ms without one, an invalid QVariant is returned.
    std::optional<QVariant> result;
    browser.page()->runJavaScript(script, [&](const QVariant &v) { result = v; });
    waitUntil([&] { return result.has_value(); }, 5000);
    return result.value_or(QVariant());
}

bool loadCountingPage(tv::frmMain &window)
{
    bool loaded = false;
    // The local object is the connection's context, so the connection is dropped when this
    // function returns.
    const QObject listening; // the connection ends with this call
    QObject::connect(window.WebBrowser1(), &QWebEngineView::loadFinished, &listening,
                     [&](bool ok) { loaded = ok; });
    window.WebBrowser1()->setHtml(QString::fromUtf8(kCountingPage),
                                  QUrl(tv::Settings::current().clientServer()));
    return waitUntil([&] { return loaded; }, 15000);
}

MessageBoxCloser::MessageBoxCloser() : m_timerOwner(std::make_unique<QObject>())
{
    // The timer belongs to m_timerOwner, so polling stops when the closer is destroyed.
    auto *timer = new QTimer(m_timerOwner.get());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The box is recorded before accept() closes it. The icon is stored as its int value.
        m_seen.append({box->windowTitle(), box->text(), static_cast<int>(box->icon())});
        box->accept();
    });
    timer->start();
}

MessageBoxCloser::~MessageBoxCloser() = default;

PlayerEnvironment::PlayerEnvironment(bool withServer) : m_data(withServer)
{
    setEnv("TOVIREAD_CONFIG", m_drive.filePath("no-such.ini").toUtf8());
    setEnv("TOVIREAD_DRIVE", m_drive.path().toUtf8());
    setEnv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    if (withServer) {
        m_server = std::make_unique<ReferenceServer>(m_data.path());
        setEnv("TOVIREAD_CLIENT_SERVER", m_server->clientBase().toUtf8());
        setEnv("TOVIREAD_DOWNLOAD_SERVER", m_server->downloadBase().toUtf8());
    } else {
        // A loopback port nobody listens on: every request fails at once.
        setEnv("TOVIREAD_CLIENT_SERVER", "http://127.0.0.1:9/");
        setEnv("TOVIREAD_DOWNLOAD_SERVER", "http://127.0.0.1:9/");
    }
    Settings::setLauncherDir({});
    m_values = std::make_unique<ProgramValues>();
}

PlayerEnvironment::~PlayerEnvironment()
{
    // Program values go first, while the environment still holds the test's settings.
    m_values.reset();
    // In reverse, so a variable set twice ends at the value it had before the first set.
    for (auto it = m_savedEnv.rbegin(); it != m_savedEnv.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    Settings::setLauncherDir({});
}

void PlayerEnvironment::setEnv(const char *name, const QByteArray &value)
{
    // A variable that was unset is saved as nullopt and removed on restore, not set to empty.
    m_savedEnv.emplace_back(name, qEnvironmentVariableIsSet(name)
                                      ? std::optional(qgetenv(name))
                                      : std::nullopt);
    qputenv(name, value);
}

} // namespace tv::test
