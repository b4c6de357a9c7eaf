#pragma once

#include <QRectF>
#include <QWidget>

class QLabel;

namespace tv::controls {

// The small window above a dragged slider thumb that shows the slider's value: borderless,
// top-most, outside the task bar and never activated, in the tooltip colours with a
// one-pixel 3D frame.
class frmValueTip : public QWidget
{
public:
    explicit frmValueTip(QWidget *owner);

    // Shows value beside thumb (in the slider's pixels) of a slider whose top-left corner
    // is at sliderOnScreen: centred above a horizontal slider's thumb, left of a vertical
    // one's.
    void present(int value, QPoint sliderOnScreen, const QRectF &thumb, bool horizontal);

    QLabel *label() const { return m_lblTip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_lblTip;
};

} // namespace tv::controls
