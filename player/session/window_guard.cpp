#include "player/session/window_guard.h"

#include "player/session/pin_prompt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindowStateChangeEvent>

namespace tv {

WindowGuard::WindowGuard(QWidget &window, QList<QWidget *> buttons, ParentGate &gate,
                         Clock clock)
    : QObject(&window), m_window(window), m_gate(gate), m_clock(std::move(clock))
{
    // Above other windows and full screen from the first show: the flags before the window
    // exists, the state after. A normal window, as window managers give tool windows no full
    // screen (openbox does not).
    m_window.setWindowFlags((m_window.windowFlags() & ~Qt::WindowType_Mask) | Qt::Window
                            | Qt::WindowStaysOnTopHint);
    keepFullScreen();
    for (QWidget *button : buttons) {
        if (button)
            m_buttons.append(button);
    }
    // On the application, ahead of the windows' own filters and handlers: it sees the window's
    // events, the buttons' and the keys, which reach the window's focus widget (a browser's, a
    // hidden field), not the window.
    qApp->installEventFilter(this);
    m_holdTimer.setInterval(kHoldCheckMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &WindowGuard::watchHold);
}

WindowGuard::~WindowGuard()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool WindowGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && filterWindowEvent(event))
        return true;
    for (const QPointer<QWidget> &button : std::as_const(m_buttons)) {
        if (button && watched == button)
            return filterButtonEvent(button, event);
    }
    if (isLeavingKey(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

bool WindowGuard::filterWindowEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        // From outside (the window's manager, Alt+F4): refused. The program's own closing, a
        // gate-opened close button included, is not spontaneous and passes.
        if (!event->spontaneous())
            return false;
        event->ignore();
        return true;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        // The window's own geometry (its layout before it shows, say) ends full screen without
        // a state change; the show event comes before the window is mapped.
        if (!(m_window.windowState() & Qt::WindowMinimized))
            keepFullScreen();
        return false;
    case QEvent::WindowStateChange:
        if (!(m_window.windowState() & Qt::WindowMinimized))
            keepFullScreen();
        else if (event->spontaneous() && m_window.isVisible())
            // Minimised from outside: back at once. The window's own minimising (through the
            // gate) hides it first and is not spontaneous.
            QTimer::singleShot(0, this, &WindowGuard::bringBack);
        return false;
    default:
        return false;
    }
}

bool WindowGuard::isLeavingKey(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease
        && event->type() != QEvent::ShortcutOverride)
        return false;
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != &m_window)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape
        || (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier));
}

bool WindowGuard::filterButtonEvent(QWidget *button, QEvent *event)
{
    if (m_clickingThrough)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_gate.press(m_clock());
            if (m_gate.state(m_clock()) == ParentGate::State::Holding) {
                m_heldButton = button;
                m_holdTimer.start();
            }
        }
        return true;
    case QEvent::MouseButtonRelease:
        // A click alone never reaches the button.
        m_gate.release();
        return true;
    case QEvent::MouseMove: {
        // The hold is on the control: leaving it ends the hold.
        const auto *move = static_cast<QMouseEvent *>(event);
        if ((move->buttons() & Qt::LeftButton)
            && !button->rect().contains(move->position().toPoint()))
            m_gate.release();
        return false;
    }
    default:
        return false;
    }
}

void WindowGuard::keepFullScreen()
{
    const Qt::WindowStates state = m_window.windowState();
    if (!(state & Qt::WindowFullScreen))
        m_window.setWindowState((state & ~Qt::WindowMaximized) | Qt::WindowFullScreen);
}

void WindowGuard::bringBack()
{
    m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized)
                            | Qt::WindowFullScreen);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void WindowGuard::watchHold()
{
    const ParentGate::TimePoint now = m_clock();
    if (m_gate.holdReached(now)) {
        m_holdTimer.stop();
        ask(m_heldButton);
    } else if (m_gate.state(now) != ParentGate::State::Holding) {
        m_holdTimer.stop();
    }
}

void WindowGuard::ask(QWidget *button)
{
    if (!button) {
        m_gate.cancel();
        return;
    }
    m_prompt = new PinPrompt(&m_window);
    const QPointer<QWidget> target(button);
    connect(m_prompt, &PinPrompt::entered, this,
            [this, target](const QString &pin) { onPin(target, pin); });
    connect(m_prompt, &QDialog::rejected, this, [this] { m_gate.cancel(); });
    m_prompt->open();
    m_prompt->raise();
    m_prompt->activateWindow();
}

void WindowGuard::onPin(QPointer<QWidget> button, const QString &pin)
{
    if (m_gate.answer(pin, m_clock()) != ParentGate::Answer::Open)
        return;
    // After the prompt has gone, as a click would come.
    QTimer::singleShot(0, this, [this, button] {
        if (button)
            clickThrough(button);
    });
}

void WindowGuard::clickThrough(QWidget *button)
{
    const QPointF at = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    const QPointer<WindowGuard> self(this);
    const QPointer<QWidget> target(button);
    m_clickingThrough = true;
    QCoreApplication::sendEvent(button, &press);
    if (target)
        QCoreApplication::sendEvent(target, &release);
    if (self)
        m_clickingThrough = false;
}

} // namespace tv
