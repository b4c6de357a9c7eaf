#include "browser/freed_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <malloc.h>

namespace tv {

namespace {

// Long enough for the engine to tear down a closed view's page and renderer, which it does
// over the next event-loop turns.
constexpr int kSettleMs = 2000;

} // namespace

FreedMemoryRelease::FreedMemoryRelease(QObject *parent) : QObject(parent)
{
    m_trim.setSingleShot(true);
    m_trim.setInterval(kSettleMs);
    connect(&m_trim, &QTimer::timeout, this, [] { malloc_trim(0); });
    QCoreApplication::instance()->installEventFilter(this);
}

FreedMemoryRelease::~FreedMemoryRelease()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool FreedMemoryRelease::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWindowType()) {
        const Qt::WindowType type = static_cast<QWindow *>(watched)->type();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            m_trim.start();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tv
