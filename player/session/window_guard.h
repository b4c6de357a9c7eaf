#pragma once

#include "player/session/parent_gate.h"
#include "player/session/pin_prompt.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tv {

// Child mode on one window (child_mode.h says what it does). Lives as the window's child. The
// clock is the gate's monotonic clock; tests give one of their own.
class WindowGuard : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<ParentGate::TimePoint()>;

    WindowGuard(QWidget &window, QList<QWidget *> buttons, ParentGate &gate,
                Clock clock = &ParentGate::Clock::now);
    ~WindowGuard() override;

    // The PIN prompt while it is open, else null.
    PinPrompt *prompt() const { return m_prompt; }

    // How often a held press looks at the clock.
    static constexpr int kHoldCheckMs = 100;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterWindowEvent(QEvent *event);
    bool filterButtonEvent(QWidget *button, QEvent *event);
    bool isLeavingKey(QObject *watched, QEvent *event) const;
    void keepFullScreen();
    void bringBack();
    void watchHold();
    void ask(QWidget *button);
    void onPin(QPointer<QWidget> button, const QString &pin);
    // Gives button the press and release of a click, past this guard.
    void clickThrough(QWidget *button);

    QWidget &m_window;
    QList<QPointer<QWidget>> m_buttons;
    ParentGate &m_gate;
    Clock m_clock;
    QTimer m_holdTimer;
    QPointer<QWidget> m_heldButton;
    QPointer<PinPrompt> m_prompt;
    bool m_clickingThrough = false;
};

} // namespace tv
