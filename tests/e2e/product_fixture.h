#pragma once

#include "tests/e2e/desktop.h"
#include "tests/e2e/sound_server.h"
#include "tests/support/nginx_server.h"
#include "tests/support/reference_server.h"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include "tests/support/qt_printing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tv::test::e2e {

// Where the windows put their parts on the 1280 x 800 screen of the headless runs.
// The login window's size.
inline constexpr QSize kLoginWindow{297, 237};
// The book window's spread (centred, its top 172 pixels below the window's top), its page
// number in the spread's top right corner, its close button right and its auto-play switch
// left in its toolbar.
inline constexpr QRect kSpread{175, 172, 932, 578};
inline constexpr QRect kPageNumber{1025, 178, 87, 33};
inline constexpr QPoint kBookClose{1269, 9};
inline constexpr QPoint kAutoPlaySwitch{250, 16};
// The catalog window's close button.
inline constexpr QPoint kCatalogClose{1267, 7};
// The animation window's movie area above its 67 pixel tool bar, its next and close buttons.
inline constexpr QRect kMovieArea{0, 0, 1280, 733};
inline constexpr QPoint kMovieNext{653, 774};
inline constexpr QPoint kMovieClose{1269, 7};

// Who serves the downloads: the reference server, or Debian's nginx with the shipped blocks
// over https (the download block over the data folder, the client block in front of the
// reference client server).
enum class DownloadServer { Reference, Nginx };

// The product as a user meets it, in real processes only: a temporary drive root, a data folder
// written by `toviread-pack demo`, the built player and extractor served as
// download/common/toviread.dll and pass.dll with signatures of a key made for the test, the
// reference server, a settings file, and the launcher started the way a person starts it. The
// test drives it from outside (xdotool, the link, the request log, the sound on a sound server
// of its own) and keeps screenshots of its steps in build/artifacts/e2e/<test>/; a failing test
// leaves the launcher's, the player's and the servers' logs there too.
class ProductTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The data folder, and where the launcher keeps its store.
    DataFolder &data() { return m_data; }
    QString drive() const { return m_root.path() + "/drive"; }
    QString storeRoot() const { return drive() + "/toviread"; }
    QString scratch() const { return drive() + "/temp_tovi"; }
    QString installedPlayer() const { return storeRoot() + "/toviread.dll"; }
    // The programs' runtime folder (XDG_RUNTIME_DIR): link socket and instance locks.
    QString runtimeDir() const { return m_root.path() + "/run"; }
    ReferenceServer &server() const { return *m_server; }
    // nginx, once a story over https has started it.
    const NginxServer &nginx() const { return *m_nginx; }
    SoundServer &sound() { return *m_sound; }

    // Serves the two program files, each signed under the name it is installed as, with a key
    // made for this test.
    void servePrograms(const QString &player, const QString &extractor);
    // Starts the reference server over the data folder.
    void startServer(const QStringList &extraArgs = {});
    // Writes the settings file the programs read (TOVIREAD_CONFIG): clientBase and
    // downloadBase (the reference servers' when empty), the drive root, the update key and,
    // when given, caFile as CaFile.
    void writeSettings(const QString &downloadBase = {}, const QString &clientBase = {},
                       const QString &caFile = {});
    // Adds lines ("Key=value" each) to the settings file written.
    void addSettings(const QString &lines);
    // Everything above with the built programs: the usual start of a story. With nginx, Debian's
    // nginx with the shipped server blocks serves over https, with a certificate from a CA
    // made for the test that the settings name as CaFile; the reference server is behind it.
    void prepareProduct(DownloadServer downloads = DownloadServer::Reference);
    // The same over https with a certificate of the given kind; with trustCa false the settings
    // name no CaFile, so nothing trusts the test's CA.
    void prepareProductOverTls(NginxServer::Certificate certificate, bool trustCa);

    // Starts the launcher program as a person does; it runs until it ends or the test ends.
    QProcess &startLauncher(const QString &program = {});
    // The launcher started first.
    QProcess &launcher() { return *m_launchers.front(); }
    // Waits for a player other than the one known so far; its process id or 0.
    qint64 waitForPlayer(int ms = 30000);
    qint64 playerPid() const { return m_playerPid; }

    // The player's visible window that satisfies accept, waited for; empty id when none came.
    ScreenWindow waitForWindow(const std::function<bool(const ScreenWindow &)> &accept,
                               int ms);
    // The login window (waited for), the demo user typed into it, and the catalog shown.
    void logInAsDemoUser();
    // Whether the screen shows the catalog page, and waiting until it does.
    static bool isCatalogOnScreen(const QImage &screen);
    bool waitForCatalogPage(int ms = 30000);
    // Clicks the shelf's book link (1-based, the shelf's order), and where it is.
    void clickBookLink(int book);
    static QPoint bookLinkPosition(int book);
    // Waits until the book window shows a spread (the screen's book frame is painted).
    bool waitForBookWindow(int ms = 30000);

    // Presses keyName with the pointer over the book and waits until the spread has turned away
    // from before and come to rest; the screen then, saved as <step>.png, or a null image when
    // the spread did not change.
    QImage turnPage(const QString &keyName, const QImage &before, const QString &step);
    // Waits until the spread stops changing; the screen then (null when it kept changing).
    QImage settledScreen(int ms = 10000);
    // The archives in the store's res/ whose bytes are not the data folder's.
    QStringList archivesDifferingFromServer() const;

    // Grabs the screen and saves it as <step>.png in the test's artifacts folder.
    QImage screenshot(const QString &step);
    QString artifacts() const { return m_artifacts; }

    // The requests to path with runs of "/" counted as one, in order: those the reference
    // server logged, then those of nginx's access log (server "nginx", no body, no time).
    QList<LoggedRequest> requestsTo(const QString &path) const;
    // All of them; server is "client", "download" or "nginx".
    QList<LoggedRequest> allRequests() const;
    // Sends one link command to the running launcher with toviread-link; its exit code.
    int sendLink(const QString &command);

    // The environment every program of the product gets.
    QProcessEnvironment productEnvironment() const;

    // The centre of a hot spot of a template on the book window's spread.
    static QPoint hotSpotCentre(int templateNumber, int spot);
    // The catalog's links to the demo animation column's movies (1-based).
    static QPoint animationLink(int movie);

    // Files below the drive root that only an unfinished write, download, install or
    // extraction leaves: hidden staging files and folders, temporary files beside their
    // targets. Empty when the store is clean.
    QStringList leftoverFiles() const;

private:
    void keepLogs();

    QTemporaryDir m_root;
    QString m_artifacts;
    DataFolder m_data;
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<NginxServer> m_nginx;
    std::unique_ptr<SoundServer> m_sound;
    QString m_publicKey;
    QString m_downloadBase;
    std::vector<std::unique_ptr<QProcess>> m_launchers;
    qint64 m_playerPid = 0;
};

} // namespace tv::test::e2e
