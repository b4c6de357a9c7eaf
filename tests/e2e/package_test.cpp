// The Debian packages as users and operators install them: made by CPack from this build,
// unpacked into throwaway roots. The reader's is laid out where desktops and the programs look,
// depends on the Qt libraries the programs link, and carries no server; its own launcher,
// against the reference server serving the package's own player and extractor, brings up the
// player's login window. The server's holds toviread-server, its systemd unit and the nginx
// blocks.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace tv::test::e2e {
namespace {

using Package = ProductTest;

constexpr int kPackMs = 200000;

TEST_F(Package, InstallsIntoARootAndItsLauncherBringsUpTheLogin)
{
    for (const char *tool : {"cpack", "dpkg-deb"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // The package of this build, as scripts/package.sh makes it (CPack first brings the build
    // up to date, which the test run has done already).
    const QString config = QDir(binDir() + "/..").absoluteFilePath("CPackConfig.cmake");
    ASSERT_TRUE(QFileInfo::exists(config)) << qPrintable(config);
    const ToolRun pack = runTool("cpack", {"--config", config, "-B", work.path() + "/out"}, kPackMs);
    ASSERT_EQ(pack.exitCode, 0) << pack.out.constData() << pack.err.constData();
    const QStringList debs = QDir(work.path() + "/out").entryList({"*.deb"}, QDir::Files);
    ASSERT_EQ(debs.size(), 2) << pack.out.constData();
    const QStringList readers = debs.filter(QRegularExpression("^toviread_"));
    const QStringList servers = debs.filter(QRegularExpression("^toviread-server_"));
    ASSERT_EQ(readers.size(), 1) << qPrintable(debs.join(' '));
    ASSERT_EQ(servers.size(), 1) << qPrintable(debs.join(' '));
    const QString deb = work.path() + "/out/" + readers.constFirst();
    const QString serverDeb = work.path() + "/out/" + servers.constFirst();

    // Unpacked as dpkg would, each into a root of its own.
    const QString root = work.path() + "/root";
    const QString serverRoot = work.path() + "/server-root";
    ASSERT_EQ(runTool("dpkg-deb", {"-x", deb, root}, 60000).exitCode, 0);
    ASSERT_EQ(runTool("dpkg-deb", {"-x", serverDeb, serverRoot}, 60000).exitCode, 0);
    for (const char *program : {"toviread", "toviread-player", "toviread-pass"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(QFileInfo(root + "/usr/bin/" + program).isExecutable());
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/bin/toviread-server"));
    EXPECT_FALSE(QFileInfo::exists(root + "/usr/share/toviread/nginx"));
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/applications/toviread.desktop"));
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/icons/hicolor/scalable/apps/toviread.svg"));
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/toviread/ruffle/ruffle.js"))
        << "the animation window's Flash player is not in the package";
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/toviread/toviread.ini.example"));
    // What software centres show: valid AppStream metadata naming the package's own desktop
    // entry and version, with the screenshot it describes.
    const QString metainfo = root + "/usr/share/metainfo/example.toviread.reader.metainfo.xml";
    ASSERT_TRUE(QFileInfo::exists(metainfo));
    if (!QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty()) {
        const ToolRun validate = runTool("appstreamcli", {"validate", "--no-net", metainfo}, 60000);
        EXPECT_EQ(validate.exitCode, 0) << validate.out.constData() << validate.err.constData();
    } else {
        ADD_FAILURE() << "appstreamcli is not installed";
    }
    const QByteArray appstream = readFile(metainfo);
    EXPECT_TRUE(appstream.contains("<launchable type=\"desktop-id\">toviread.desktop</launchable>"));
    const QString version =
        QString::fromUtf8(runTool("dpkg-deb", {"-f", deb, "Version"}).out).trimmed();
    EXPECT_TRUE(appstream.contains(("<release version=\"" + version + "\"").toUtf8()))
        << "the metadata's release is not the package's version " << qPrintable(version);
    EXPECT_FALSE(QImage(root + "/usr/share/toviread/screenshots/book-window.png").isNull());
    // The server's package: the program, the operator's nginx server blocks, both over https,
    // and a unit that runs the server as its own user, which may write only the data folder.
    EXPECT_TRUE(QFileInfo(serverRoot + "/usr/bin/toviread-server").isExecutable());
    for (const char *block : {"toviread-download.conf", "toviread-client.conf"}) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(readFile(serverRoot + "/usr/share/toviread-server/nginx/" + block)
                        .contains("listen 443 ssl;"));
    }
    const QByteArray unit =
        readFile(serverRoot + "/usr/lib/systemd/system/toviread-server.service");
    for (const char *line : {"User=toviread-server", "ProtectSystem=strict",
                             "StateDirectory=toviread-server",
                             "ExecStart=/usr/bin/toviread-server --data /var/lib/toviread-server"}) {
        EXPECT_TRUE(unit.contains(line)) << line;
    }
    const QString serverDepends =
        QString::fromUtf8(runTool("dpkg-deb", {"-f", serverDeb, "Depends"}).out).trimmed();
    for (const char *library : {"libqt6sql6", "libqt6sql6-sqlite", "libcpp-httplib"})
        EXPECT_TRUE(serverDepends.contains(QString::fromLatin1(library))) << library;
    EXPECT_TRUE(runTool("dpkg-deb", {"-I", serverDeb, "postinst"}).out.contains("adduser --system"));

    // Depends names the Qt libraries the programs link.
    const QString depends =
        QString::fromUtf8(runTool("dpkg-deb", {"-f", deb, "Depends"}).out).trimmed();
    for (const char *library : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                                "libqt6webenginewidgets6", "libqt6multimedia6"}) {
        EXPECT_TRUE(depends.contains(QString::fromLatin1(library)))
            << library << " missing from Depends: " << qPrintable(depends);
    }
    EXPECT_FALSE(depends.contains("libqt6sql6")) << "the reader carries the server's database";

    // The installed launcher installs the package's own player and extractor from the server
    // and the player comes up with its login window.
    ASSERT_NO_FATAL_FAILURE(
        servePrograms(root + "/usr/bin/toviread-player", root + "/usr/bin/toviread-pass"));
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(writeSettings());
    startLauncher(root + "/usr/bin/toviread");
    ASSERT_NE(waitForPlayer(), 0) << "the installed launcher did not start the player";
    const ScreenWindow login = waitForWindow(
        [](const ScreenWindow &w) { return w.geometry.size() == kLoginWindow; }, 30000);
    EXPECT_FALSE(login.id.isEmpty()) << "no login window";
    screenshot("login-window");
    EXPECT_TRUE(readFile(installedPlayer()) == readFile(root + "/usr/bin/toviread-player"));
}

} // namespace
} // namespace tv::test::e2e
