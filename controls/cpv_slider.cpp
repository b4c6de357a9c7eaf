/*
 * A slider whose setters store a property and call layoutControl, which sizes the control from its
 * thumb and rail pictures, centres the thumb across the rail, places it along the rail for the
 * value and sets the groove rectangle before repainting. A press starts a drag; dragTo turns the
 * pointer into a whole value, snaps the thumb to it and hands the value to setValue, which
 * announces changes through signals. m_thumb, m_range and m_dragging are shared by layout,
 * painting and dragging. ReadProperties and WriteProperties keep the properties in a property bag
 * with the same defaults on both sides.
 */
#include "controls/cpv_slider.h"

#include "controls/edge_style.h"
#include "controls/rounding.h"
#include "controls/value_tip.h"
#include "controls/vb_mouse.h"
#include "platform/property_bag.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <optional>

namespace tv::controls {

namespace {

// Both the initial BackColor and the default passed to the bag when reading and writing it.
constexpr OleColor kButtonFace = systemColorValue(ButtonFace);
// Edge codes of RailStyle 0 to 4: sunken, raised, thin sunken outer, thin raised inner, none.
constexpr std::array<int, 5> kRailEdges{EdgeSunken, EdgeRaised, SunkenOuter, RaisedInner, 0};

// a / b, or nothing where the division fails.
std::optional<double> divide(double a, double b)
{
    // b is zero when a bag gives Min equal to Max, or when the control's length along the rail
    // equals the thumb's, leaving no travel.
    if (b == 0)
        return std::nullopt;
    return a / b;
}

int roundToInt(double value)
{
    return static_cast<int>(roundHalfEven(value));
}

// A null picture gives an empty array, the same as the default the bag is given; otherwise the
// picture is encoded as PNG in memory.
QByteArray pictureBytes(const QImage &picture)
{
    QByteArray bytes;
    if (picture.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QImage pictureFromBytes(const QByteArray &bytes)
{
    // An empty entry gives a null image, so a slider without SliderIcon has a 0 by 0 thumb.
    return bytes.isEmpty() ? QImage() : QImage::fromData(bytes, "PNG");
}

} // namespace

// The tip window is a child of the slider and is created once here.
cpvSlider::cpvSlider(QWidget *parent)
    : QWidget(parent), m_backColor(kButtonFace), m_tip(new frmValueTip(this))
{
}

// A rail picture counts only with RailStyle 99; with any other style it is neither drawn nor used
// for sizing.
bool cpvSlider::railPictureInUse() const
{
    return m_railStyle == kRailPictureStyle && !m_railPicture.isNull();
}

void cpvSlider::setBackColor(OleColor color)
{
    m_backColor = color;
    repaintControl();
}

void cpvSlider::setMin(int min)
{
    // Min equal to Max is rejected too, so the setters keep m_range above zero.
    if (min >= m_max) {
        emit InvalidPropertyValue(kInvalidPropertyValue, QStringLiteral("Min"));
        return;
    }
    m_min = min;
    m_range = m_max - m_min;
    // Value moves to the new Min, raising ValueChanged and ArrivedFirst unless the last announced
    // value already was that Min.
    setValue(min);
}

void cpvSlider::setMax(int max)
{
    if (max <= m_min) {
        emit InvalidPropertyValue(kInvalidPropertyValue, QStringLiteral("Max"));
        return;
    }
    m_max = max;
    // Value and the thumb are left as they are; only the range changes.
    m_range = m_max - m_min;
}

void cpvSlider::setValue(int value)
{
    // An out-of-range value forgets the last value, so it counts as a change unless it is 0.
    if (value < m_min || value > m_max)
        m_lastValue = 0;
    m_value = value;
    // m_value is stored even when nothing is announced. Example: Min 0, Max 10, last value 3, set
    // 12: the last value becomes 0, 12 differs, so ValueChanged fires but neither Arrived signal
    // does.
    if (value == m_lastValue)
        return;
    // During a drag dragTo has already snapped the thumb, so it is not placed again.
    if (!m_dragging)
        placeThumbAlongRail();
    repaintControl();
    // Set before the signals, so a handler that sets the same value again returns at once.
    m_lastValue = value;
    emit ValueChanged();
    // Both Arrived signals fire when Min equals Max, which only ReadProperties lets through.
    if (value == m_max)
        emit ArrivedLast();
    if (value == m_min)
        emit ArrivedFirst();
}

void cpvSlider::setOrientation(int orientation)
{
    m_orientation = orientation;
    // The thumb goes to the rail's start (left, or bottom for vertical); layoutControl then places
    // it for the current value.
    m_thumb = horizontal() ? QPointF(0, 0) : QPointF(0, height() - thumbSize().height());
    layoutControl();
}

void cpvSlider::setRailStyle(int style)
{
    m_railStyle = style;
    layoutControl();
}

void cpvSlider::setSliderIcon(const QImage &icon)
{
    m_sliderIcon = icon;
    layoutControl();
}

void cpvSlider::setRailPicture(const QImage &picture)
{
    m_railPicture = picture;
    layoutControl();
}

void cpvSlider::ReadProperties(const PropertyBag &bag)
{
    // Fields are assigned directly, so none of the setters' checks or signals run.
    m_backColor = bag.read(QStringLiteral("BackColor"), kButtonFace).toUInt();
    m_enabled = bag.read(QStringLiteral("Enabled"), true).toBool();
    m_orientation = bag.read(QStringLiteral("Orientation"), kVertical).toInt();
    m_railStyle = bag.read(QStringLiteral("RailStyle"), 0).toInt();
    m_showValueTip = bag.read(QStringLiteral("ShowValueTip"), true).toBool();
    m_min = bag.read(QStringLiteral("Min"), 0).toInt();
    m_max = bag.read(QStringLiteral("Max"), 10).toInt();
    m_value = bag.read(QStringLiteral("Value"), 0).toInt();
    m_sliderIcon = pictureFromBytes(bag.read(QStringLiteral("SliderIcon"), QByteArray()).toByteArray());
    m_railPicture =
        pictureFromBytes(bag.read(QStringLiteral("RailPicture"), QByteArray()).toByteArray());
    m_range = m_max - m_min;
    // A later setValue with the stored Value therefore announces nothing.
    m_lastValue = m_value;
    const QSize thumb = thumbSize();
    // Example: Min 0, Max 10, Value 5, width 100, thumb 20 by 20: x = 80 * 0.5 = 40; layoutControl
    // later resets the coordinate across the rail.
    if (const auto share = divide(m_value - m_min, m_range)) {
        m_thumb.setX((width() - thumb.width()) * *share);
        m_thumb.setY(height() - thumb.height() - (height() - thumb.height()) * *share);
    }
    // A control sited with its stored properties is laid out as on its first resize.
    layoutControl();
}

void cpvSlider::WriteProperties(PropertyBag &bag) const
{
    bag.write(QStringLiteral("BackColor"), m_backColor, kButtonFace);
    bag.write(QStringLiteral("Enabled"), m_enabled, true);
    bag.write(QStringLiteral("SliderIcon"), pictureBytes(m_sliderIcon), QByteArray());
    bag.write(QStringLiteral("Orientation"), m_orientation, kVertical);
    bag.write(QStringLiteral("RailPicture"), pictureBytes(m_railPicture), QByteArray());
    bag.write(QStringLiteral("RailStyle"), m_railStyle, 0);
    bag.write(QStringLiteral("ShowValueTip"), m_showValueTip, true);
    bag.write(QStringLiteral("Min"), m_min, 0);
    bag.write(QStringLiteral("Max"), m_max, 10);
    bag.write(QStringLiteral("Value"), m_value, 0);
}

// The thumb's place along the rail for the current value; skipped when the range is empty.
void cpvSlider::placeThumbAlongRail()
{
    const QSize thumb = thumbSize();
    // Example, vertical: height 120, thumb 20 high, Min 0, Max 10, Value 3: travel 100, y = 100 -
    // 30 = 70, so Max sits at the top.
    const auto share = divide(m_value - m_min, m_range);
    if (!share)
        return;
    if (horizontal()) {
        m_thumb.setX((width() - thumb.width()) * *share);
    } else {
        const int travel = height() - thumb.height();
        m_thumb.setY(travel - travel * *share);
    }
}

void cpvSlider::layoutControl()
{
    const QSize thumb = thumbSize();
    // Control size; a slider without a thumb picture keeps the size its host gave it.
    if (!m_sliderIcon.isNull()) {
        QSize size = this->size();
        // The rail picture fixes the size: its length plus 4 along the rail, the larger of thumb
        // and picture across it.
        if (railPictureInUse()) {
            const QSize rail = m_railPicture.size();
            size = horizontal() ? QSize(rail.width() + 4, qMax(thumb.height(), rail.height()))
                                : QSize(qMax(thumb.width(), rail.width()), rail.height() + 4);
        } else if (horizontal()) {
            // Without a rail picture the host's length along the rail is kept unless it is zero;
            // the thickness is the thumb's.
            size = QSize(size.width() == 0 ? thumb.width() : size.width(), thumb.height());
        } else {
            size = QSize(thumb.width(), size.height() == 0 ? thumb.height() : size.height());
        }
        // A resize here may come back through resizeEvent into layoutControl, which then finds the
        // size matching and does not resize again.
        if (size != this->size())
            resize(size);
    }

    // Thumb position across the rail: centred on a taller (wider) rail picture.
    const QSize rail = m_railPicture.size();
    if (horizontal()) {
        // Example: rail picture 30 high, thumb 20 high: y = 5.
        m_thumb.setY(railPictureInUse() && thumb.height() < rail.height()
                         ? (rail.height() - thumb.height()) / 2.0
                         : 0);
    } else {
        m_thumb.setX(railPictureInUse() && thumb.width() < rail.width()
                         ? (rail.width() - thumb.width()) / 2.0
                         : 0);
    }

    placeThumbAlongRail();

    // The groove is 4 pixels thick and reaches 2 pixels beyond the thumb centre's first and
    // last positions.
    if (horizontal()) {
        // Example: thumb 20 by 10, width 100: left 8, top 3, right 100 + 8 - 20 + 4 = 92, so the
        // groove covers x 8 to 91 and y 3 to 6.
        const int left = roundToInt(thumb.width() / 2.0 - 2);
        const int top = roundToInt((thumb.height() - 4) / 2.0);
        const int right = width() + left - thumb.width() + 4;
        m_rail = QRect(QPoint(left, top), QPoint(right - 1, top + 4 - 1));
    } else {
        const int top = roundToInt(thumb.height() / 2.0 - 2);
        const int left = roundToInt((thumb.width() - 4) / 2.0);
        const int bottom = height() + top - thumb.height() + 4;
        m_rail = QRect(QPoint(left, top), QPoint(left + 4 - 1, bottom - 1));
    }

    repaintControl();
}

void cpvSlider::repaintControl()
{
    update();
    // The tip follows only during a drag with ShowValueTip; it gets the control's screen origin
    // and the thumb's rectangle in control pixels.
    if (m_showValueTip && m_dragging)
        m_tip->present(m_value, mapToGlobal(QPoint(0, 0)), QRectF(m_thumb, thumbSize()),
                       horizontal());
}

void cpvSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An unresolvable back colour paints black.
    painter.fillRect(rect(), resolveColor(m_backColor).value_or(QColor(Qt::black)));
    // RailStyle 0 to 4 draws an edge; any other style draws no rail unless it is 99 with a
    // picture.
    if (m_railStyle >= 0 && m_railStyle < static_cast<int>(kRailEdges.size())) {
        drawEdge(painter, m_rail, kRailEdges[static_cast<size_t>(m_railStyle)]);
    } else if (railPictureInUse()) {
        // Drawn 2 pixels in along the rail, matching the 4 added in layoutControl, and centred
        // across it.
        const QPoint at = horizontal()
                            ? QPoint(2, roundToInt((height() - m_railPicture.height()) / 2.0))
                            : QPoint(roundToInt((width() - m_railPicture.width()) / 2.0), 2);
        painter.drawImage(at, m_railPicture);
    }
    if (!m_sliderIcon.isNull())
        painter.drawImage(QPoint(roundToInt(m_thumb.x()), roundToInt(m_thumb.y())), m_sliderIcon);
}

void cpvSlider::resizeEvent(QResizeEvent *)
{
    layoutControl();
}

void cpvSlider::mousePressEvent(QMouseEvent *event)
{
    // With Enabled False m_dragging stays false, so moves do nothing either.
    if (event->button() != Qt::LeftButton || !m_enabled)
        return;
    // Set before dragTo, so setValue leaves the snapped thumb where dragTo put it.
    m_dragging = true;
    const QPointF at = event->position();
    const QRectF thumb(m_thumb, thumbSize());
    // Half-open test: a press on the thumb's right or bottom edge counts as beside it.
    const bool onThumb = thumb.left() <= at.x() && at.x() < thumb.right()
                      && thumb.top() <= at.y() && at.y() < thumb.bottom();
    if (onThumb) {
        // Keeping the pointer's offset stops the thumb jumping under the pointer.
        m_grab = at - m_thumb;
    } else {
        // A press beside the thumb centres it under the pointer at once.
        m_grab = QPointF(thumbSize().width() / 2.0, thumbSize().height() / 2.0);
        dragTo(at);
    }
    if (m_showValueTip)
        m_tip->present(m_value, mapToGlobal(QPoint(0, 0)), QRectF(m_thumb, thumbSize()),
                       horizontal());
    emit MouseDown(vbShift(event->modifiers()));
}

void cpvSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        dragTo(event->position());
}

// Moves the thumb with the pointer, clamped to the rail, and snaps it to a whole value
// (rounded ties to even).
void cpvSlider::dragTo(QPointF pointer)
{
    const QSize thumb = thumbSize();
    int value = 0;
    if (horizontal()) {
        const double travel = width() - thumb.width();
        double left = pointer.x() - m_grab.x();
        if (left < 0)
            left = 0;
        if (left > travel)
            left = travel;
        const auto share = divide(left, travel);
        // Example: travel 100, Min 0, Max 10, left 34: share 0.34, 3.4 rounds to 3, and the thumb
        // snaps to x 30. With no travel the value is 0 and the thumb stays at left.
        value = share ? roundToInt(*share * m_range + m_min) : 0;
        const auto snapped = divide(value - m_min, m_range);
        m_thumb.setX(snapped ? travel * *snapped : left);
    } else {
        const double travel = height() - thumb.height();
        double top = pointer.y() - m_grab.y();
        if (top < 0)
            top = 0;
        if (top > travel)
            top = travel;
        // Measured from the bottom, so top 0 gives Max.
        const auto share = divide(travel - top, travel);
        value = share ? roundToInt(*share * m_range + m_min) : 0;
        const auto snapped = divide(value - m_min, m_range);
        m_thumb.setY(snapped ? travel - travel * *snapped : top);
    }
    update();
    setValue(value);
}

void cpvSlider::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // Click depends only on where the left button is released, not on whether a press started a
    // drag.
    if (event->button() == Qt::LeftButton && at.x() >= 0 && at.x() < width() && at.y() >= 0
        && at.y() < height())
        emit Click();
    if (m_dragging)
        emit MouseUp(vbShift(event->modifiers()));
    // Every release ends the drag and hides the tip, whichever button it was.
    m_dragging = false;
    m_tip->hide();
}

} // namespace tv::controls
