#include "player/session/tray.h"

namespace tv {

namespace {
constexpr qsizetype kTipCharacters = 63; // 64 with the closing NUL
} // namespace

Tray::Tray(QObject *parent) : QObject(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &Tray::activate);
}

void Tray::add(QWidget *window)
{
    m_window = window;
    if (window)
        m_icon.setIcon(window->windowIcon());
    m_icon.show();
}

void Tray::setTip(const QString &text)
{
    m_icon.setToolTip(text.left(kTipCharacters));
}

void Tray::remove(QWidget *window)
{
    Q_UNUSED(window);
    m_icon.hide();
    m_window = nullptr;
}

void Tray::activate(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the left click; the context (right) click is left alone.
    if (reason != QSystemTrayIcon::Trigger || !m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace tv
