/*
 * Shows a window modally by running a nested event loop until the window is hidden or destroyed. A
 * local event filter quits the loop on a Hide event, and the destroyed connection quits it when
 * the window is deleted.
 */
#include "platform/modal.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

namespace tv {

namespace {

// Ends a local event loop when the watched window is hidden.
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(QEventLoop &loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop &m_loop;
};

} // namespace

void showModal(QWidget *window)
{
    if (!window)
        return;
    // The guard becomes null if the window is deleted during the loop, so the filter is removed
    // only from a window that still exists.
    QPointer<QWidget> guard(window);
    QEventLoop loop;
    HideWatcher watcher(loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->installEventFilter(&watcher);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    // If show() left the window hidden, no Hide event would follow and exec would not return, so
    // the loop runs only for a visible window.
    if (window->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->removeEventFilter(&watcher);
}

} // namespace tv
