// Child mode: what the settings start it with, and one window under its guard (full screen, on
// top, closing from outside and the leaving keys refused, the buttons behind the parent gate).
#include "player/session/child_mode.h"

#include "controls/image_control.h"
#include "platform/settings.h"
#include "player/session/pin_prompt.h"
#include "player/session/program_values.h"
#include "player/session/window_guard.h"
#include "signing/password_hash.h"
#include "tests/mixer/scoped_variable.h"
#include "tests/support/support.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>
#include <QWindowStateChangeEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using tv::test::ScopedVariable;
using tv::test::waitUntil;

constexpr auto kPin = "1357";

QString recordOf(const char *pin)
{
    const tv::Result<QString> record = tv::passwordRecord(QString::fromLatin1(pin));
    return record ? *record : QString();
}

TEST(ChildModeSettingsTest, OnOnlyWithAWellFormedParentPinOtherwiseRefusedWithAReason)
{
    const QString record = recordOf(kPin);
    ASSERT_FALSE(record.isEmpty());
    const struct
    {
        QByteArray childMode;
        QByteArray parentPin;
        bool started;
        bool on;
    } cases[] = {
        {"", "", true, false},
        {"0", "", true, false},
        {"0", record.toLatin1(), true, false},
        {"1", record.toLatin1(), true, true},
        {"1", "", false, false},
        {"1", kPin, false, false}, // the PIN in clear is no record
        {"1", "pbkdf2-sha256 20000 00", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.childMode.toStdString() + " / " + c.parentPin.toStdString());
        const ScopedVariable config("TOVIREAD_CONFIG", "/nonexistent/toviread.ini");
        const ScopedVariable mode("TOVIREAD_CHILD_MODE", c.childMode);
        const ScopedVariable pin("TOVIREAD_PARENT_PIN", c.parentPin);
        const tv::Result<tv::ChildMode> child = tv::ChildMode::fromSettings(tv::Settings::load());
        ASSERT_EQ(bool(child), c.started);
        if (child) {
            EXPECT_EQ(child->isOn(), c.on);
        } else {
            // Said to the user in the UI's language, naming the setting and the way to make it.
            const QString why = QString::fromStdString(child.error());
            EXPECT_TRUE(why.contains(QStringLiteral("儿童模式"))) << child.error();
            EXPECT_TRUE(why.contains(QStringLiteral("ParentPin"))) << child.error();
            EXPECT_TRUE(why.contains(QStringLiteral("toviread-pack parent-pin"))) << child.error();
        }
    }
}

// A widget that keeps the keys pressed on it.
class KeyRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    QList<int> pressed;

protected:
    void keyPressEvent(QKeyEvent *event) override { pressed.append(event->key()); }
};

// A window with a minimise and a close control as the player's windows have them, under a guard
// whose clock the test moves.
class WindowGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        minimise = new tv::controls::ImageControl(&window);
        close = new tv::controls::ImageControl(&window);
        minimise->setGeometry(340, 0, 20, 14);
        close->setGeometry(360, 0, 20, 14);
        keys = new KeyRecorder(&window);
        QObject::connect(minimise, &tv::controls::ImageControl::clicked, [this] { ++minimised; });
        QObject::connect(close, &tv::controls::ImageControl::clicked, [this] { ++closed; });
        guard = new tv::WindowGuard(window, {minimise, close}, gate, [this] { return now; });
        window.show();
        ASSERT_TRUE(waitUntil([this] { return window.isVisible(); }));
    }

    static void mouse(QWidget *target, QEvent::Type type)
    {
        const QPointF at = QRectF(target->rect()).center();
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // Presses on target and lets the clock run heldFor; the press is still down.
    void hold(QWidget *target, std::chrono::milliseconds heldFor)
    {
        mouse(target, QEvent::MouseButtonPress);
        now += heldFor;
    }

    bool waitForPrompt()
    {
        return waitUntil([this] { return guard->prompt() && guard->prompt()->isVisible(); }, 5000);
    }

    void answer(const QString &pin)
    {
        tv::PinPrompt *prompt = guard->prompt();
        ASSERT_NE(prompt, nullptr);
        QTest::keyClicks(prompt->pinField(), pin);
        QTest::keyClick(prompt->pinField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([this] { return !guard->prompt(); }, 5000));
    }

    tv::ParentGate gate{recordOf(kPin)};
    tv::ParentGate::TimePoint now{};
    QWidget window;
    tv::controls::ImageControl *minimise = nullptr;
    tv::controls::ImageControl *close = nullptr;
    KeyRecorder *keys = nullptr;
    tv::WindowGuard *guard = nullptr;
    int minimised = 0;
    int closed = 0;
};

TEST_F(WindowGuardTest, TheWindowIsFullScreenAboveOthersAndStaysSo)
{
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    // The window's own code asks for a maximised or a normal window: it stays full screen.
    for (const Qt::WindowStates asked : {Qt::WindowStates(Qt::WindowMaximized),
                                         Qt::WindowStates(Qt::WindowNoState)}) {
        window.setWindowState(asked);
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, Qt::WindowFullScreen);
    }
}

TEST_F(WindowGuardTest, AMinimiseFromOutsideBringsTheWindowBackButItsOwnDoesNot)
{
    // From outside (the window manager): a spontaneous state change to minimised.
    window.setWindowState(Qt::WindowMinimized);
    QWindowStateChangeEvent outside(Qt::WindowFullScreen);
    QSpontaneKeyEvent::setSpontaneous(&outside);
    QCoreApplication::instance()->notify(&window, &outside);
    ASSERT_TRUE(waitUntil([&] { return !(window.windowState() & Qt::WindowMinimized); }));
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(window.isVisible());

    // The window's own minimising (as through the gate: hidden, then minimised) stays.
    window.hide();
    window.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window.isVisible());
}

TEST(WindowGuardShowTest, TheWindowsOwnGeometryBeforeItsFirstShowLeavesItFullScreen)
{
    tv::ParentGate gate;
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    new tv::WindowGuard(window, {}, gate);
    // As the catalog window lays itself out before it shows.
    window.setGeometry(0, 0, 640, 481);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.windowHandle()->windowStates() & Qt::WindowFullScreen);
    EXPECT_EQ(window.windowHandle()->type(), Qt::Window);
}

TEST_F(WindowGuardTest, ClosingFromOutsideAndTheLeavingKeysDoNothing)
{
    // As the window manager's close (Alt+F4 with one): a spontaneous close event, delivered as
    // the window system delivers it (sendEvent would make it the program's own).
    QCloseEvent outside;
    QSpontaneKeyEvent::setSpontaneous(&outside);
    QCoreApplication::instance()->notify(&window, &outside);
    EXPECT_FALSE(outside.isAccepted());
    EXPECT_TRUE(window.isVisible());

    // Escape and Alt+F4 reach no widget of the window; other keys do.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
    } sent[] = {
        {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_F4, Qt::AltModifier},
        {Qt::Key_Escape, Qt::ShiftModifier},
        {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_F4, Qt::NoModifier},
    };
    for (const auto &k : sent) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
        QCoreApplication::sendEvent(keys, &press);
    }
    EXPECT_EQ(keys->pressed, (QList<int>{Qt::Key_A, Qt::Key_F4}));
    EXPECT_TRUE(window.isVisible());

    // The program's own close still closes.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowGuardTest, AClickAShortHoldOrAHoldThatLeavesTheButtonDoesNothing)
{
    for (QWidget *button : {static_cast<QWidget *>(minimise), static_cast<QWidget *>(close)}) {
        // A click.
        mouse(button, QEvent::MouseButtonPress);
        mouse(button, QEvent::MouseButtonRelease);
        EXPECT_EQ(gate.state(now), tv::ParentGate::State::Idle);
        // A hold let go before three seconds.
        hold(button, 2900ms);
        QCoreApplication::processEvents();
        mouse(button, QEvent::MouseButtonRelease);
        now += 5s;
        EXPECT_EQ(gate.state(now), tv::ParentGate::State::Idle);
        // A hold whose pointer leaves the button.
        mouse(button, QEvent::MouseButtonPress);
        const QPointF outside(button->width() + 30, 5);
        QMouseEvent away(QEvent::MouseMove, outside, button->mapToGlobal(outside), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &away);
        now += 5s;
        EXPECT_EQ(gate.state(now), tv::ParentGate::State::Idle);
        mouse(button, QEvent::MouseButtonRelease);
    }
    // An idle gate asks nothing (its own tests); nothing was clicked.
    QCoreApplication::processEvents();
    EXPECT_EQ(guard->prompt(), nullptr);
    EXPECT_EQ(minimised, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowGuardTest, AHeldButtonAsksAMaskedDigitPinAndTheRightOneClicksIt)
{
    hold(close, 3s);
    ASSERT_TRUE(waitForPrompt());
    tv::PinPrompt *prompt = guard->prompt();
    EXPECT_EQ(prompt->pinField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(prompt->windowFlags() & Qt::WindowStaysOnTopHint);
    // Digits only, at most eight.
    QTest::keyClicks(prompt->pinField(), QStringLiteral("1a2-3 4567890"));
    EXPECT_EQ(prompt->pinField()->text(), QStringLiteral("12345678"));
    prompt->pinField()->clear();
    // The release of the held press reaches nothing.
    mouse(close, QEvent::MouseButtonRelease);
    EXPECT_EQ(closed, 0);

    answer(QString::fromLatin1(kPin));
    ASSERT_TRUE(waitUntil([this] { return closed == 1; }));
    EXPECT_EQ(minimised, 0);

    // The minimise button goes through the same gate to its own action.
    hold(minimise, 3s);
    ASSERT_TRUE(waitForPrompt());
    answer(QString::fromLatin1(kPin));
    ASSERT_TRUE(waitUntil([this] { return minimised == 1; }));
    EXPECT_EQ(closed, 1);
}

TEST_F(WindowGuardTest, WrongPinsDoNothingAndThreeLockTheGateForAMinute)
{
    for (const char *wrong : {"0000", "13570", "1356"}) {
        hold(close, 3s);
        ASSERT_TRUE(waitForPrompt()) << wrong;
        answer(QString::fromLatin1(wrong));
        mouse(close, QEvent::MouseButtonRelease);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(gate.state(now), tv::ParentGate::State::Locked);

    // Locked: a hold asks nothing, not even with the right PIN in mind.
    hold(close, 30s);
    EXPECT_EQ(gate.state(now), tv::ParentGate::State::Locked);
    QCoreApplication::processEvents();
    EXPECT_EQ(guard->prompt(), nullptr);
    mouse(close, QEvent::MouseButtonRelease);

    // A minute after the third wrong PIN the gate asks again.
    now += 30s;
    hold(close, 3s);
    ASSERT_TRUE(waitForPrompt());
    answer(QString::fromLatin1(kPin));
    ASSERT_TRUE(waitUntil([this] { return closed == 1; }));
}

TEST_F(WindowGuardTest, ADismissedPromptLeavesTheWindowAsItWas)
{
    hold(close, 3s);
    ASSERT_TRUE(waitForPrompt());
    QTest::keyClick(guard->prompt()->pinField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !guard->prompt(); }));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(gate.state(now), tv::ParentGate::State::Idle);
    EXPECT_EQ(gate.wrongPins(), 0);
}

TEST(InstallChildModeTest, OutsideChildModeNothingChanges)
{
    tv::ProgramValues values; // child mode off, as without the settings
    QWidget window;
    auto *close = new tv::controls::ImageControl(&window);
    int closed = 0;
    QObject::connect(close, &tv::controls::ImageControl::clicked, [&closed] { ++closed; });
    const Qt::WindowFlags flags = window.windowFlags();
    tv::installChildMode(window, {close});
    EXPECT_EQ(window.windowFlags(), flags);
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    EXPECT_EQ(window.findChildren<tv::WindowGuard *>().size(), 0);
    close->resize(20, 14);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                        close->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(close, &press);
    QCoreApplication::sendEvent(close, &release);
    EXPECT_EQ(closed, 1);
}

} // namespace
