#pragma once

#include <QImage>
#include <QWidget>

namespace tv::controls {

// A picture laid over a control's surface. It shows its picture as it is in every state
// (a disabled look must not be greyed again) and lets the mouse through to the control.
class ImageElement : public QWidget
{
public:
    ImageElement(const QImage &picture, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace tv::controls
