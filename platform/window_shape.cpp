#include "platform/window_shape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

namespace tv {

QRegion roundedRegion(QSize size, int ellipseWidth, int ellipseHeight)
{
    if (size.isEmpty())
        return {};
    if (ellipseWidth <= 0 || ellipseHeight <= 0)
        return QRegion(0, 0, size.width(), size.height());
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), ellipseWidth / 2.0,
                        ellipseHeight / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

void roundWindow(QWidget *window, int ellipseWidth, int ellipseHeight)
{
    if (window)
        window->setMask(roundedRegion(window->size(), ellipseWidth, ellipseHeight));
}

void dragWindow(QWidget *window)
{
    if (!window || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    if (QWindow *handle = window->window()->windowHandle())
        handle->startSystemMove();
}

} // namespace tv
