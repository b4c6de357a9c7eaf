// Child mode on a desktop with a window manager (Alt+F4 is the window manager's close request):
// the catalog fills the screen, a click on its close button and Alt+F4 leave nothing, a held
// close button asks for the parent PIN, a wrong PIN leaves everything as it was and the right
// one closes as the click would have.
#include "tests/e2e/product_fixture.h"

namespace tv::test::e2e {
namespace {

using ChildMode = ProductTest;

constexpr auto kPin = "2468";
// The PIN prompt's title.
bool isPinPrompt(const ScreenWindow &window)
{
    return windowName(window) == QStringLiteral("家长验证");
}

TEST_F(ChildMode, CloseAndAltF4LeaveNothingAHeldCloseWithAWrongPinStaysWithTheRightOneCloses)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    // The parent's way: the record from the content tool into the settings.
    const ToolRun record =
        runTool(binDir() + "/toviread-pack", {QStringLiteral("parent-pin"), kPin});
    ASSERT_EQ(record.exitCode, 0) << record.err.constData();
    ASSERT_NO_FATAL_FAILURE(addSettings(QStringLiteral("ChildMode=1\nParentPin=%1\n")
                                            .arg(QString::fromUtf8(record.out.trimmed()))));
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
    const qint64 player = playerPid();
    const QRect wholeScreen(QPoint(0, 0), grabScreen().size());
    const auto catalogFillsTheScreen = [&] {
        const QList<ScreenWindow> windows = visibleWindows(player);
        return !windows.isEmpty() && windows.first().geometry == wholeScreen;
    };
    const auto shownWindows = [&] {
        QString text;
        for (const ScreenWindow &w : visibleWindows(player))
            text += QStringLiteral(" %1,%2 %3x%4").arg(w.geometry.x()).arg(w.geometry.y())
                        .arg(w.geometry.width()).arg(w.geometry.height())
                + QString::fromUtf8(runTool("xprop", {"-id", w.id, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_ALLOWED_ACTIONS"}).out);
        return text.toStdString();
    };
    ASSERT_TRUE(waitUntil(catalogFillsTheScreen, 10000))
        << "the catalog is not full screen; the player's windows:" << shownWindows();
    // The catalog's close button, 13 pixels from the screen's right edge.
    const QPoint close(wholeScreen.width() - 13, 7);

    // A click on close, then Alt+F4.
    ASSERT_TRUE(click(close));
    ASSERT_TRUE(key(QStringLiteral("alt+F4")));
    screenshot(QStringLiteral("click-and-alt-f4"));

    // A press held on close asks for the PIN; by then the click and Alt+F4 are long handled.
    const auto holdClose = [&] {
        EXPECT_TRUE(moveMouse(close));
        EXPECT_TRUE(mouseDown());
        const ScreenWindow prompt = waitForWindow(isPinPrompt, 15000);
        EXPECT_TRUE(mouseUp());
        return prompt;
    };
    const auto promptGone = [&] {
        for (const ScreenWindow &w : visibleWindows(player)) {
            if (isPinPrompt(w))
                return false;
        }
        return true;
    };
    ASSERT_FALSE(holdClose().id.isEmpty()) << "a held close asked for no PIN";
    EXPECT_TRUE(isRunning(player)) << "the click or Alt+F4 ended the player";
    EXPECT_TRUE(requestsTo("/exit.jsp").isEmpty()) << "the click or Alt+F4 ran the exit";
    EXPECT_TRUE(catalogFillsTheScreen());
    screenshot(QStringLiteral("pin-prompt"));

    // A wrong PIN: the prompt goes and everything stays.
    ASSERT_TRUE(typeText(QStringLiteral("1357")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil(promptGone, 10000)) << "the prompt stayed after a wrong PIN";
    EXPECT_TRUE(isRunning(player));
    EXPECT_TRUE(catalogFillsTheScreen());
    EXPECT_TRUE(requestsTo("/exit.jsp").isEmpty()) << "a wrong PIN ran the exit";
    screenshot(QStringLiteral("wrong-pin"));

    // The right PIN: the close button does what its click does, the exit.
    ASSERT_FALSE(holdClose().id.isEmpty()) << "the second hold asked for no PIN";
    ASSERT_TRUE(typeText(QString::fromLatin1(kPin)));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return !isRunning(player); }, 20000))
        << "the right PIN did not close the player";
    EXPECT_FALSE(requestsTo("/exit.jsp").isEmpty());
    screenshot(QStringLiteral("right-pin"));
}

} // namespace
} // namespace tv::test::e2e
