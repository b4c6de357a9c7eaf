// toviread-player: logs the user in and shows the catalog, or the offline shelf of the books
// already downloaded; started by the launcher with
// "toviread_client::" + the launcher's folder.
#include "art/artwork.h"
#include "browser/freed_memory.h"
#include "browser/web_engine_start.h"
#include "flash/flash_scheme.h"
#include "platform/instance.h"
#include "platform/settings.h"
#include "player/catalog/frm_main.h"
#include "player/catalog/catalog_entry.h"
#include "player/session/child_mode.h"
#include "player/session/frm_client.h"
#include "player/session/frm_start.h"
#include "player/session/program_values.h"
#include "player/shelf/frm_shelf.h"
#include "player/shelf/shelf_entry.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <optional>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The browser's sandbox cannot run as root; the FFmpeg media backend fails without a
    // sound server.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // GStreamer decodes MP3 with mpg123 first: the FFmpeg plugin it would pick otherwise loads
    // about 20 MB of libraries (FFmpeg's codecs and filters, x265, flite, ...) for the same sound,
    // and stays the decoder where mpg123 is missing.
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "mpg123audiodec:MAX");
    // The animation window's Flash player is served from a URL scheme of our own.
    tv::flash::registerFlashScheme();
    // The login window shows no web page: the web engine's OpenGL start waits for the first
    // web view.
    tv::deferWebEngineStart();
    tv::setWebEngineFlags();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));
    // The program icon: the windows' icon, which the tray icon shows.
    QApplication::setWindowIcon(QIcon(tv::art::path(QStringLiteral("program_icon"))));
    QApplication::setQuitOnLastWindowClosed(false);
    // What a closed window's web views freed goes back to the system.
    tv::FreedMemoryRelease freedMemory;

    tv::InstanceLock instance(tv::kPlayerProgram);
    if (!instance.tryLock())
        return 0;

    tv::Settings::setLauncherDir(tv::frmStart::launcherFolder(app.arguments().mid(1)));
    // Child mode without a parent PIN would open windows no one could leave: no start.
    std::optional<tv::ChildMode> childMode = tv::startChildMode(tv::Settings::current());
    if (!childMode) {
        tv::endLauncher();
        return 1;
    }
    tv::ProgramValues values;
    values.childMode = std::move(*childMode);
    {
        tv::frmStart start;
        start.load();
    }

    std::unique_ptr<tv::frmMain> catalog;
    std::unique_ptr<tv::shelf::frmShelf> shelf;
    QPointer<tv::frmClient> login = new tv::frmClient;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &tv::frmClient::loginAccepted,
                     [&catalog](const QString &id, const QString &pw) {
                         tv::enterCatalog(catalog, id, pw);
                     });
    QObject::connect(login, &tv::frmClient::offlineShelfRequested, [&shelf, &login] {
        if (login)
            tv::shelf::enterShelf(shelf, *login);
    });
    login->load();
    login->show();
    const int code = app.exec();
    delete login.data();
    shelf.reset();
    return code;
}
