/*
 * Shows a slider's value as a number in a small frameless tooltip-style window beside the thumb.
 * present sizes the label to the text, places the window from the slider's screen origin and the
 * thumb rectangle, then shows it. paintEvent adds a one-pixel 3D frame over the auto-filled
 * tooltip background.
 */
#include "controls/value_tip.h"

#include "controls/rounding.h"
#include "controls/system_colors.h"

#include <QLabel>
#include <QPainter>

namespace tv::controls {

namespace {
// System colours that cannot be read fall back to black.
QColor systemColorOrBlack(int index)
{
    return systemColor(index).value_or(QColor(Qt::black));
}
} // namespace

frmValueTip::frmValueTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus),
      m_lblTip(new QLabel(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, systemColorOrBlack(InfoBackground));
    colours.setColor(QPalette::WindowText, systemColorOrBlack(ButtonText));
    setPalette(colours);
    setAutoFillBackground(true);

    m_lblTip->setObjectName(QStringLiteral("lblTip"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);
    m_lblTip->setFont(tahoma);
    // The label sits 2 pixels from the left and 1 from the top, inside the frame paintEvent draws.
    m_lblTip->move(2, 1);
}

void frmValueTip::present(int value, QPoint sliderOnScreen, const QRectF &thumb, bool horizontal)
{
    const QString text = QString::number(value);
    const QFontMetrics metrics(m_lblTip->font());
    m_lblTip->resize(metrics.horizontalAdvance(text), metrics.height());
    m_lblTip->setText(text);
    const int labelWidth = m_lblTip->width();
    const int labelHeight = m_lblTip->height();

    const double screenLeft = sliderOnScreen.x();
    const double screenTop = sliderOnScreen.y();
    double x = 0;
    double y = 0;
    if (horizontal) {
        // Example: thumb left 100 and width 20, label 12 wide, slider at screen x 300 gives x =
        // 100 + 300 + (20 - 12 - 4) / 2 = 402. y puts the window label height + 5 above the thumb.
        x = thumb.left() + screenLeft + (thumb.width() - labelWidth - 4) / 2;
        y = thumb.top() + screenTop - labelHeight - 5;
    } else {
        x = thumb.left() + screenLeft - labelWidth - 6;
        y = thumb.top() + screenTop + (thumb.height() - labelHeight - 4) / 2;
    }
    // The window is 4 pixels wider and 3 taller than the label; positions round ties to even.
    setGeometry(static_cast<int>(roundHalfEven(x)), static_cast<int>(roundHalfEven(y)),
                labelWidth + 4, labelHeight + 3);
    show();
    // raise keeps the tip above other top-level windows when it is shown again.
    raise();
}

void frmValueTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    // A light edge on top and left and a dark one on right and bottom give a raised frame.
    painter.setPen(systemColorOrBlack(Light3D));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, 0, 0, bottom);
    painter.setPen(systemColorOrBlack(DarkShadow3D));
    painter.drawLine(right, 0, right, bottom);
    painter.drawLine(0, bottom, right, bottom);
}

} // namespace tv::controls
