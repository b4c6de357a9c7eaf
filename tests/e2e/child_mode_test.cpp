// Child mode on a desktop with a window manager (Alt+F4 is the window manager's close request):
// the windows fill the screen, a click on a close button, Alt+F4 and Escape leave nothing, a
// held close button asks for the parent PIN, a wrong PIN leaves everything as it was and the
// right one closes as the click would have.
#include "tests/e2e/product_fixture.h"

#include <functional>

namespace tv::test::e2e {
namespace {

constexpr auto kPin = "2468";
constexpr auto kWrongPin = "1357";
// The demo catalog page's button 打开公告 (the page is laid out from the left, so at any width).
constexpr QPoint kNoticeButton{218, 738};

bool isPinPrompt(const ScreenWindow &window)
{
    return windowName(window) == QStringLiteral("家长验证");
}

class ChildMode : public ProductTest
{
protected:
    // The product with child mode on and the PIN's record made by the content tool, as a
    // parent sets it up; the demo user logged in.
    void logInInChildMode()
    {
        ASSERT_NO_FATAL_FAILURE(prepareProduct());
        const ToolRun record =
            runTool(binDir() + "/toviread-pack", {QStringLiteral("parent-pin"), kPin});
        ASSERT_EQ(record.exitCode, 0) << record.err.constData();
        ASSERT_NO_FATAL_FAILURE(addSettings(QStringLiteral("ChildMode=1\nParentPin=%1\n")
                                                .arg(QString::fromUtf8(record.out.trimmed()))));
        startLauncher();
        ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());
        m_screen = QRect(QPoint(0, 0), grabScreen().size());
    }

    QRect screenRect() const { return m_screen; }

    // The player's windows that cover the whole screen.
    int fullScreenWindows() const
    {
        int count = 0;
        for (const ScreenWindow &w : visibleWindows(playerPid()))
            count += w.geometry == m_screen ? 1 : 0;
        return count;
    }
    std::string windowList() const
    {
        QString text;
        for (const ScreenWindow &w : visibleWindows(playerPid()))
            text += QStringLiteral(" %1,%2 %3x%4")
                        .arg(w.geometry.x())
                        .arg(w.geometry.y())
                        .arg(w.geometry.width())
                        .arg(w.geometry.height());
        return text.toStdString();
    }

    // A click on button, Alt+F4 and Escape: what a child tries.
    void tryToLeave(QPoint button, const QString &step)
    {
        ASSERT_TRUE(click(button));
        ASSERT_TRUE(key(QStringLiteral("alt+F4")));
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        screenshot(step);
    }

    // Presses button and holds it until the PIN prompt shows (at most 15 s), then lets go.
    bool holdForPrompt(QPoint button)
    {
        if (!moveMouse(button) || !mouseDown())
            return false;
        const ScreenWindow prompt = waitForWindow(isPinPrompt, 15000);
        return mouseUp() && !prompt.id.isEmpty();
    }

    // Types pin into the prompt and waits until it has gone.
    bool answer(const char *pin)
    {
        return typeText(QString::fromLatin1(pin)) && key(QStringLiteral("Return"))
            && waitUntil(
                   [&] {
                       for (const ScreenWindow &w : visibleWindows(playerPid())) {
                           if (isPinPrompt(w))
                               return false;
                       }
                       return true;
                   },
                   10000);
    }

    // What a child tries on a window, then a parent: the window stays through a click on its
    // close button, Alt+F4, Escape and a wrong PIN (stays() holds after each), and the right PIN
    // closes it as the click would (closed() comes). Screenshots of each step.
    void closeStory(QPoint close, const std::function<bool()> &stays,
                    const std::function<bool()> &closed)
    {
        ASSERT_NO_FATAL_FAILURE(tryToLeave(close, QStringLiteral("click-alt-f4-escape")));
        // By the time a held close has asked for the PIN, the click and keys are long handled.
        ASSERT_TRUE(holdForPrompt(close)) << "a held close asked for no PIN";
        EXPECT_TRUE(stays()) << "the click, Alt+F4 or Escape left:" << windowList();
        screenshot(QStringLiteral("pin-prompt"));

        ASSERT_TRUE(answer(kWrongPin)) << "the prompt stayed after a wrong PIN";
        EXPECT_TRUE(stays()) << "a wrong PIN left:" << windowList();
        screenshot(QStringLiteral("wrong-pin"));

        ASSERT_TRUE(holdForPrompt(close)) << "the second hold asked for no PIN";
        ASSERT_TRUE(answer(kPin));
        EXPECT_TRUE(waitUntil(closed, 20000)) << "the right PIN did not close:" << windowList();
        screenshot(QStringLiteral("right-pin"));
    }

private:
    QRect m_screen;
};

TEST_F(ChildMode, TheCatalogStaysUntilAHeldCloseGetsTheRightPin)
{
    ASSERT_NO_FATAL_FAILURE(logInInChildMode());
    const qint64 player = playerPid();
    ASSERT_TRUE(waitUntil([&] { return fullScreenWindows() == 1; }, 10000))
        << "the catalog is not full screen; the player's windows:" << windowList();
    // The catalog's close button ends the player after its exit request.
    closeStory(
        QPoint(screenRect().width() - 13, 7),
        [&] {
            return isRunning(player) && requestsTo("/exit.jsp").isEmpty()
                && fullScreenWindows() == 1;
        },
        [&] { return !isRunning(player) && !requestsTo("/exit.jsp").isEmpty(); });
}

TEST_F(ChildMode, TheBookWindowStaysUntilAHeldCloseGetsTheRightPin)
{
    ASSERT_NO_FATAL_FAILURE(logInInChildMode());
    const qint64 player = playerPid();
    ASSERT_NO_FATAL_FAILURE(clickBookLink(1));
    ASSERT_TRUE(waitForBookWindow(30000)) << "the book window did not show";
    // The book window over the catalog, both full screen.
    ASSERT_TRUE(waitUntil([&] { return fullScreenWindows() == 2; }, 10000))
        << "the book window is not full screen; the player's windows:" << windowList();
    screenshot(QStringLiteral("book"));
    // Its close button, at the right end of its toolbar, closes the book back to the catalog.
    closeStory(
        QPoint(screenRect().width() - 11, 9), [&] { return fullScreenWindows() == 2; },
        [&] { return fullScreenWindows() == 1 && isCatalogOnScreen(grabScreen()); });
    EXPECT_TRUE(isRunning(player));
}

TEST_F(ChildMode, TheAnimationWindowStaysUntilAHeldCloseGetsTheRightPin)
{
    ASSERT_NO_FATAL_FAILURE(logInInChildMode());
    const qint64 player = playerPid();
    ASSERT_TRUE(click(animationLink(1)));
    ASSERT_TRUE(waitUntil([&] { return fullScreenWindows() == 2; }, 20000))
        << "the animation window is not full screen; the player's windows:" << windowList();
    screenshot(QStringLiteral("animation"));
    // Its close button, in the top right corner, closes it back to the catalog.
    closeStory(
        QPoint(screenRect().width() - 11, 7), [&] { return fullScreenWindows() == 2; },
        [&] { return fullScreenWindows() == 1 && isCatalogOnScreen(grabScreen()); });
    EXPECT_TRUE(isRunning(player));
}

TEST_F(ChildMode, TheWebWindowStaysUntilAHeldCloseGetsTheRightPin)
{
    ASSERT_NO_FATAL_FAILURE(logInInChildMode());
    const qint64 player = playerPid();
    // The catalog page's button 打开公告 opens the web window.
    ASSERT_TRUE(click(kNoticeButton));
    ASSERT_TRUE(waitUntil([&] { return fullScreenWindows() == 2; }, 20000))
        << "the web window is not full screen; the player's windows:" << windowList();
    screenshot(QStringLiteral("web"));
    // Its close button, in the top right corner, closes it back to the catalog.
    closeStory(
        QPoint(screenRect().width() - 12, 10), [&] { return fullScreenWindows() == 2; },
        [&] { return fullScreenWindows() == 1 && isCatalogOnScreen(grabScreen()); });
    EXPECT_TRUE(isRunning(player));
}

TEST_F(ChildMode, WithoutAParentPinTheStartIsRefusedWithAMessageAndNoOtherWindow)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    ASSERT_NO_FATAL_FAILURE(addSettings(QStringLiteral("ChildMode=1\n")));
    QProcess &started = startLauncher();
    const qint64 player = waitForPlayer();
    ASSERT_NE(player, 0) << "the launcher did not start the player";
    // The player's only window: the message, a window of its own size that can be left.
    const ScreenWindow message = waitForWindow([](const ScreenWindow &) { return true; }, 30000);
    ASSERT_FALSE(message.id.isEmpty()) << "the player showed no message";
    const QSize screen = grabScreen().size();
    EXPECT_LT(message.geometry.width(), screen.width() / 2);
    EXPECT_LT(message.geometry.height(), screen.height() / 2);
    EXPECT_EQ(visibleWindows(player).size(), 1);
    screenshot(QStringLiteral("refused"));

    // Its button ends the player and the launcher with it.
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return !isRunning(player); }, 15000))
        << "the player did not end after its message";
    EXPECT_TRUE(waitUntil([&] { return started.state() == QProcess::NotRunning; }, 15000))
        << "the launcher did not end";
    EXPECT_TRUE(requestsTo("/register.jsp").isEmpty());
}

} // namespace
} // namespace tv::test::e2e
