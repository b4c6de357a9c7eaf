/*
 * Renders named SVG resources into opaque images: path maps a name to its resource path, and
 * render paints the picture over a background fill.
 */
#include "art/artwork.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tv::art {

QString path(const QString &name)
{
    return QStringLiteral(":/art/%1.svg").arg(name);
}

QImage render(const QString &name, QSize size, QColor background)
{
    QSvgRenderer renderer(path(name));
    // An empty size also gives a null image, not only an unknown name.
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    // The fill comes first because RGB32 keeps no alpha, so any part the SVG leaves transparent
    // shows the background.
    image.fill(background);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace tv::art
