// The launcher's first start against a download server whose certificate it refuses: nothing
// is installed, and the person is told why in a message box.
#include "tests/launcher/launcher_fixture.h"
#include "tests/http/loopback_server.h"
#include "tests/support/support.h"
#include "tests/support/test_ca.h"

#include <QFileInfo>
#include <QProcess>

#include <httplib.h>

#include <atomic>

namespace tv::test {

namespace {

using LauncherSecureStart = LauncherFixture;

TEST_F(LauncherSecureStart, AnUntrustedDownloadServerIsRefusedAndSaidSo)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the message box is looked for on the display";
    TestCa ca;
    const auto issued = ca.issue("server", {"IP:127.0.0.1", "DNS:localhost"});
    ASSERT_TRUE(ca.error().isEmpty()) << qPrintable(ca.error());
    LoopbackServer download(issued.certificateFile, issued.keyFile);
    std::atomic<int> asked = 0;
    download.server().Get(".*", [&](const httplib::Request &, httplib::Response &res) {
        ++asked;
        res.set_content("program", "application/octet-stream");
    });
    ASSERT_TRUE(download.start());
    setLauncherVariable("TOVIREAD_DOWNLOAD_SERVER", download.base());
    setLauncherVariable("TOVIREAD_CA_FILE", ""); // the test CA is not trusted

    QProcess &launcher = startLauncher();
    EXPECT_TRUE(waitUntil([&] { return !windowTitled(launcher, "提示").isEmpty(); }, 30000))
        << "no message about the refused server";
    EXPECT_EQ(asked.load(), 0); // no request went over the refused connection
    EXPECT_FALSE(QFileInfo::exists(storeRoot() + "/pass.dll"));
    EXPECT_FALSE(QFileInfo::exists(storeRoot() + "/toviread.dll"));
    EXPECT_TRUE(players().isEmpty());
}

} // namespace

} // namespace tv::test
