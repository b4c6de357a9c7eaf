// The catalog window's input hooks against the real pointer and keyboard (xdotool on the shared
// display): these tests run alone, since another test's window could take their clicks.
#include "browser/browser.h"
#include "player/catalog/frm_main.h"
#include "player/session/program_values.h"
#include "tests/player/player_fixture.h"
#include "tests/support/support.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tv::test::evaluate;
using tv::test::loadCountingPage;
using tv::test::PlayerEnvironment;
using tv::test::waitUntil;

TEST(Catalog, RightClickAndMenuKeyAreSwallowedLeftClicksPass)
{
    if (QGuiApplication::platformName() != "xcb" ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs an X display and xdotool";
    PlayerEnvironment env(false);
    tv::frmMain window;
    window.load();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(loadCountingPage(window));
    QTest::qWait(500);

    const QPoint centre = window.mapToGlobal(window.rect().center());
    const auto xdotool = [](const QStringList &args) {
        QProcess::execute("xdotool", args);
        QTest::qWait(300);
    };
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())});
    xdotool({"click", "3"});
    xdotool({"key", "Menu"});
    xdotool({"click", "1"});
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(*window.WebBrowser1(), "seen.left").toInt() == 1; }, 5000));
    EXPECT_EQ(evaluate(*window.WebBrowser1(), "seen.rightDown").toInt(), 0);
    EXPECT_EQ(evaluate(*window.WebBrowser1(), "seen.context").toInt(), 0);
    EXPECT_EQ(evaluate(*window.WebBrowser1(), "seen.menuKey").toInt(), 0);

    // Once the catalog window is gone, nothing is held back any more.
    tv::programValues().hooks.uninstall();
    xdotool({"click", "3"});
    EXPECT_TRUE(waitUntil(
        [&] { return evaluate(*window.WebBrowser1(), "seen.rightDown").toInt() == 1; }, 5000));
}

} // namespace
