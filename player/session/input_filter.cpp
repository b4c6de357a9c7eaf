/*
 * Blocks input application-wide through one InputFilter object. install registers it on the
 * QCoreApplication, uninstall removes it, and the destructor uninstalls it.
 */
#include "player/session/input_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tv {

InputFilter::InputFilter(QObject *parent) : QObject(parent) {}

InputFilter::~InputFilter()
{
    uninstall();
}

void InputFilter::install()
{
    // Before an application exists, or when already installed, nothing happens, so a second
    // install adds no second filter.
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void InputFilter::uninstall()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool InputFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Only the right button is swallowed; its release is not listed and passes.
        return static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // ShortcutOverride is caught too, so no shortcut takes the Menu key.
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Menu;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tv
