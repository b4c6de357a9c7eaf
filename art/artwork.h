#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The program's pictures are drawn as SVG and rendered at the pixel size a window needs.
namespace tv::art {

// The resource path of the picture `name` (without ".svg").
QString path(const QString &name);

// Renders picture `name` at exactly `size` pixels into an opaque 32-bit image (the pictures
// stand in for 24-bit bitmaps). Transparent parts become `background`. An unknown name
// gives a null image.
QImage render(const QString &name, QSize size, QColor background = Qt::white);

} // namespace tv::art
