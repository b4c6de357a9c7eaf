#pragma once

#include <QImage>
#include <QString>

class QWidget;

// PNG renders of the controls for people to look at, under artifacts/controls/.
namespace tv::test {

// The widget as it shows on screen: its children drawn over it and its window shape
// applied (outside the shape stays white).
QImage renderWidget(QWidget *widget);

// Saves image as artifacts/controls/<name>.png, enlarged scale times without smoothing so
// single pixels can be seen. Returns the path written.
QString saveRender(const QImage &image, const QString &name, int scale = 4);

} // namespace tv::test
