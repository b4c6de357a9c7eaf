#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

namespace tv {

// The program's notification-area icon. One window is registered at a time: a left click on
// the icon shows it again, a right click does nothing. Where the desktop has no notification
// area the icon simply stays invisible.
class Tray : public QObject
{
    Q_OBJECT
public:
    explicit Tray(QObject *parent = nullptr);

    // trayAdd: shows the icon, with window's icon, and routes its clicks to window.
    void add(QWidget *window);
    // traySetTip: the tooltip, cut at 63 characters as the original's 64-character field.
    void setTip(const QString &text);
    // trayDelete: removes the icon and forgets window.
    void remove(QWidget *window);

    QWidget *registeredWindow() const { return m_window; }
    bool isShown() const { return m_icon.isVisible(); }
    QString tip() const { return m_icon.toolTip(); }

    // What a click on the icon does; public so it can be driven where no tray exists.
    void activate(QSystemTrayIcon::ActivationReason reason);

private:
    QSystemTrayIcon m_icon;
    QPointer<QWidget> m_window;
};

} // namespace tv
