// A server the programs cannot trust is not used at all. Over https through nginx with the
// shipped server blocks, with the test's CA not named by CaFile, with a certificate made out
// for another host name, or with an expired one, the launcher's first start says
// "无法安全连接服务器", installs nothing, and nothing reaches the servers behind nginx.
#include "tests/e2e/product_fixture.h"
#include "tests/support/support.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace tv::test::e2e {
namespace {

const QString kTitle = QStringLiteral("提示");
const QString kRefused = QStringLiteral("无法安全连接服务器");

struct Refusal
{
    const char *name;
    NginxServer::Certificate certificate;
    bool trustCa;
};

class RefusedServer : public ProductTest, public testing::WithParamInterface<Refusal>
{
protected:
    // The message box the launcher shows, as this process paints it with text.
    static QImage messageBox(const QString &text)
    {
        QMessageBox box(QMessageBox::Critical, kTitle, text, QMessageBox::Ok);
        box.setAttribute(Qt::WA_DontShowOnScreen);
        box.show();
        QApplication::processEvents();
        return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The share of differing pixels between a painted box and the window on the screen; 1
    // when their sizes differ.
    static double differenceTo(const QImage &painted, const QImage &shown)
    {
        return painted.size() == shown.size()
            ? differingShare(painted, shown, QRect(QPoint(0, 0), shown.size()))
            : 1.0;
    }
};

TEST_P(RefusedServer, TheFirstStartSaysSoAndInstallsNothing)
{
    ASSERT_NO_FATAL_FAILURE(
        prepareProductOverTls(GetParam().certificate, GetParam().trustCa));
    const qint64 launcherPid = startLauncher().processId();

    // The launcher's message, the only text in its box.
    ScreenWindow message;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const ScreenWindow &window : visibleWindows(launcherPid)) {
                if (windowName(window) == kTitle) {
                    message = window;
                    return true;
                }
            }
            return false;
        },
        30000))
        << "the launcher showed no message";
    // The box is on the screen before it is painted: what it says shows once it is.
    const QImage refused = messageBox(kRefused);
    QImage shown;
    waitUntil(
        [&] {
            shown = grabScreen(message.geometry).convertToFormat(QImage::Format_RGB32);
            return differenceTo(refused, shown) < 0.02;
        },
        10000);
    screenshot("refused");
    const double toRefused = differenceTo(refused, shown);
    EXPECT_LT(toRefused, 0.02) << "the box does not say " << qPrintable(kRefused);
    EXPECT_LT(toRefused, differenceTo(messageBox(QStringLiteral("无法连接服务器")), shown));

    // Once the message is gone, the launcher has still installed and started nothing. Its
    // window goes when the start-up has tried the player as well.
    ASSERT_TRUE(moveMouse(message.geometry.center()));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(launcherPid).isEmpty(); }, 30000))
        << "the launcher's start-up did not end";
    screenshot("after-message");
    EXPECT_FALSE(QFileInfo::exists(installedPlayer()));
    EXPECT_FALSE(QFileInfo::exists(storeRoot() + "/pass.dll"));
    EXPECT_TRUE(processesOf(installedPlayer()).isEmpty());
    EXPECT_EQ(leftoverFiles(), QStringList());
    // No request got through: no password was sent, over https or otherwise.
    EXPECT_TRUE(server().requests().isEmpty());
    EXPECT_EQ(allRequests().size(), 0);
    EXPECT_FALSE(readFile(nginx().clientAccessLog()).contains("HTTP/"));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RefusedServer,
    testing::Values(Refusal{"UntrustedCa", NginxServer::Certificate::Valid, false},
                    Refusal{"OtherHostName", NginxServer::Certificate::OtherHost, true},
                    Refusal{"Expired", NginxServer::Certificate::Expired, true}),
    [](const testing::TestParamInfo<Refusal> &info) { return info.param.name; });

} // namespace
} // namespace tv::test::e2e
