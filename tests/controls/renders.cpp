/*
 * Builds and stores images of widgets for the control tests.
 */
#include "tests/controls/renders.h"

#include "tests/support/support.h"

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace tv::test {

QImage renderWidget(QWidget *widget)
{
    QImage shown(widget->size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    // An empty mask means the widget has no shape, so clipping is applied only when a mask is set.
    if (!widget->mask().isEmpty())
        painter.setClipRegion(widget->mask());
    painter.drawPixmap(0, 0, widget->grab());
    return shown;
}

QString saveRender(const QImage &image, const QString &name, int scale)
{
    const QString dir = artifactsDir() + "/controls";
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    // Nearest-pixel scaling keeps single pixels as sharp blocks.
    image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path);
    return path;
}

} // namespace tv::test
