#include "player/book/frm_play.h"

#include "platform/modal.h"
#include "player/catalog/frm_main.h"

#include <QEventLoop>
#include <QPointer>

namespace tv {

frmPlay::frmPlay(frmMain &catalog)
    : QWidget(&catalog, Qt::Window | Qt::FramelessWindowHint), m_catalog(catalog)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setStyleSheet(QStringLiteral("background-color: black;"));
}

frmPlay::~frmPlay() = default;

void showBookWindow(frmMain &catalog)
{
    QPointer<frmPlay> window = new frmPlay(catalog);
    window->setWindowState(Qt::WindowMaximized);
    showModal(window);
    // Hidden by its own minimise button the window stays loaded: the catalog window shows
    // it again when it is restored, and the close routine ends it there.
    if (window && !window->isUnloaded()) {
        QEventLoop loop;
        QObject::connect(window, &frmPlay::unloaded, &loop, &QEventLoop::quit);
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    delete window;
}

} // namespace tv
