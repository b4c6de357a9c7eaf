/*
 * Draws an on/off switch into an off-screen surface image and paints that image onto a widget
 * masked to a rounded rectangle. Each property setter stores its value, emits PropertyChanged and
 * rebuilds the look through refreshLook. refreshLook resets the surface, shows or hides the
 * matching disabled picture, resizes and reshapes the widget, lays down the track (stretched under
 * a caption when there is one) and draws the knob. Mouse handlers turn Qt events into the host's
 * button and shift codes, and a left press and release over the widget toggles Checked.
 * ReadProperties and WriteProperties move the same names through a PropertyBag with shared
 * defaults.
 */
#include "controls/mm_checkbox.h"

#include "art/artwork.h"
#include "controls/image_element.h"
#include "controls/knob.h"
#include "platform/window_shape.h"
#include "controls/rounding.h"
#include "controls/vb_mouse.h"
#include "platform/ansi.h"
#include "platform/property_bag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tv::controls {

namespace {

// Sizes at which the track and arc pictures are rendered; the track size drives sizeHint and the
// offsets in buildExtendedTrack and drawKnob.
constexpr QSize kBigTrack(48, 29);
constexpr QSize kSmallTrack(23, 15);
constexpr QSize kBigArc(7, 29);
constexpr QSize kSmallArc(3, 15);
constexpr int kCaptionExtraWidth = 20; // 300 twips
constexpr int kBigKnobRadius = 8;
constexpr int kSmallKnobRadius = 3;
constexpr int kSmallRounding = 9;
constexpr int kBigRounding = 26;
constexpr int kNewRounding = 27;
constexpr OleColor kNewActivecolor = 0x8000;
constexpr OleColor kNewDesActivecolor = 0x808080;

// Defaults of the stored properties that are absent.
constexpr bool kStoredSmall = true;
// This and kStoredSmall differ from what InitProperties gives a new control (Small false,
// RoundedValue 27), so a bag lacking these names yields a small switch with rounding 5.
constexpr int kStoredRounding = 5;

// Packs the three flags into 0..7 in the order m_disabledLooks uses; small, checked and no caption
// gives 4 + 2 + 0 = 6.
int disabledLookIndex(bool small, bool checked, bool withCaption)
{
    return (small ? 4 : 0) + (checked ? 2 : 0) + (withCaption ? 1 : 0);
}

// Builds the picture name for the same three flags, e.g. big, unchecked, with caption gives
// pic_des_big_uncheck_avec_caption.
QString disabledLookName(bool small, bool checked, bool withCaption)
{
    return QStringLiteral("pic_des_%1_%2%3")
        .arg(small ? "small" : "big", checked ? "check" : "uncheck",
             withCaption ? "_avec_caption" : "");
}

// The disabled picture has the track's size, widened by 2 (small) or 4 (big) pixels with a
// caption: small with caption gives 25 by 15.
QSize disabledLookSize(bool small, bool withCaption)
{
    const QSize track = small ? kSmallTrack : kBigTrack;
    return withCaption ? track + QSize(small ? 2 : 4, 0) : track;
}

// Colour values that resolveColor cannot resolve fall back to black.
QColor resolved(OleColor color)
{
    return resolveColor(color).value_or(QColor(Qt::black));
}

} // namespace

mm_checkbox::mm_checkbox(QWidget *parent)
    : QWidget(parent),
      m_picbig(art::render("picbig", kBigTrack)),
      m_picsmall(art::render("picsmall", kSmallTrack)),
      m_picarc(art::render("picarc", kBigArc)),
      m_picarcsmall(art::render("picarcsmall", kSmallArc))
{
    // Mouse tracking makes moves without a pressed button arrive, which the enter and leave
    // signals rely on.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // All eight disabled pictures are created once and parked at y -200, outside the widget. They
    // must exist before InitProperties, whose setters call refreshLook, which moves every slot.
    for (const bool small : {false, true}) {
        for (const bool checked : {false, true}) {
            for (const bool withCaption : {false, true}) {
                const QString name = disabledLookName(small, checked, withCaption);
                auto *look = new ImageElement(
                    art::render(name, disabledLookSize(small, withCaption)), this);
                look->setObjectName(name);
                look->move(0, -200);
                m_disabledLooks[disabledLookIndex(small, checked, withCaption)] = look;
            }
        }
    }
    InitProperties();
}

void mm_checkbox::InitProperties()
{
    setEnabled(true);
    setChecked(false);
    setSmall(false);
    // Comes after setSmall, which sets RoundedValue to 26; in the other order the switch would
    // keep 26 instead of 27.
    setRoundedValue(kNewRounding);
    setActivecolor(kNewActivecolor);
    setDesActivecolor(kNewDesActivecolor);
    setCaptionColor(0);
}

void mm_checkbox::changed(const QString &name)
{
    // Emitted on every setter call, even when the value is unchanged.
    emit PropertyChanged(name);
}

void mm_checkbox::setChecked(bool checked)
{
    m_checked = checked;
    changed(QStringLiteral("Checked"));
    refreshLook();
}

void mm_checkbox::setSmall(bool small)
{
    m_small = small;
    changed(QStringLiteral("Small"));
    refreshLook();
    // Runs after refreshLook, so any RoundedValue set before setSmall is overwritten with 9 or 26.
    setRoundedValue(small ? kSmallRounding : kBigRounding);
}

void mm_checkbox::setRoundedValue(int value)
{
    m_roundedValue = value;
    changed(QStringLiteral("RoundedValue"));
    // Unlike the other setters this skips refreshLook. The surface keeps its drawing unless the
    // size changed, and then it is recreated and cleared.
    applySizeAndShape();
}

void mm_checkbox::setActivecolor(OleColor color)
{
    m_activecolor = color;
    changed(QStringLiteral("Activecolor"));
    refreshLook();
}

void mm_checkbox::setDesActivecolor(OleColor color)
{
    m_desActivecolor = color;
    changed(QStringLiteral("desActivecolor"));
    refreshLook();
}

void mm_checkbox::setCaption(const QString &caption)
{
    m_caption = caption;
    changed(QStringLiteral("Caption"));
    refreshLook();
}

void mm_checkbox::setCaptionColor(OleColor color)
{
    m_captionColor = color;
    changed(QStringLiteral("CaptionColor"));
    refreshLook();
}

void mm_checkbox::ReadProperties(const PropertyBag &bag)
{
    setEnabled(bag.read(QStringLiteral("Enabled"), true).toBool());
    setChecked(bag.read(QStringLiteral("Checked"), false).toBool());
    setSmall(bag.read(QStringLiteral("Small"), kStoredSmall).toBool());
    // setSmall resets RoundedValue, so the stored rounding must be applied after it to survive.
    setRoundedValue(bag.read(QStringLiteral("RoundedValue"), kStoredRounding).toInt());
    setActivecolor(bag.read(QStringLiteral("Activecolor"), kNewActivecolor).toUInt());
    setDesActivecolor(bag.read(QStringLiteral("desActivecolor"), kNewDesActivecolor).toUInt());
    setCaption(bag.read(QStringLiteral("Caption"), QString()).toString());
    // Without a stored font the control takes its container's (ambient) font again.
    QFont stored;
    if (bag.contains(QStringLiteral("Font"))
        && stored.fromString(bag.read(QStringLiteral("Font"), QString()).toString()))
        setFont(stored);
    else
        setFont(QFont());
    setCaptionColor(bag.read(QStringLiteral("CaptionColor"), 0u).toUInt());
}

void mm_checkbox::WriteProperties(PropertyBag &bag) const
{
    // The ambient font is the parent's, or the application font for a top-level switch; it is the
    // default passed with Font.
    const QFont ambient = parentWidget() ? parentWidget()->font() : QApplication::font();
    // Each write passes the same default that ReadProperties reads that name with, except Font.
    bag.write(QStringLiteral("Enabled"), isEnabled(), true);
    bag.write(QStringLiteral("Checked"), m_checked, false);
    bag.write(QStringLiteral("Small"), m_small, kStoredSmall);
    bag.write(QStringLiteral("RoundedValue"), m_roundedValue, kStoredRounding);
    bag.write(QStringLiteral("Activecolor"), m_activecolor, kNewActivecolor);
    bag.write(QStringLiteral("desActivecolor"), m_desActivecolor, kNewDesActivecolor);
    bag.write(QStringLiteral("Caption"), m_caption, QString());
    bag.write(QStringLiteral("Font"), font().toString(), ambient.toString());
    bag.write(QStringLiteral("CaptionColor"), m_captionColor, 0u);
}

// The caption as the system's ANSI code page holds it: characters code page 936 lacks
// are measured and drawn as "?".
QString mm_checkbox::ansiCaption() const
{
    const QByteArray bytes = ansi::fromUnicode(m_caption);
    return ansi::toUnicode(bytes.left(ansi::byteLength(m_caption)));
}

QSize mm_checkbox::sizeHint() const
{
    const QImage &t = track();
    // Example: the big track (48 by 29) without caption gives 49 by 30. A caption 60 pixels wide
    // adds 60 + 20, giving 129 by 30. The caption is measured in its ANSI form, the same text
    // buildExtendedTrack draws.
    int width = t.width() + 1;
    if (!m_caption.isEmpty())
        width += QFontMetrics(font()).horizontalAdvance(ansiCaption()) + kCaptionExtraWidth;
    return {width, t.height() + 1};
}

void mm_checkbox::applySizeAndShape()
{
    const QSize size = sizeHint();
    // Resizing only when the size differs stops the resizeEvent that calls back here from
    // recursing: the second pass finds the size already right.
    if (this->size() != size) {
        resize(size);
        updateGeometry();
    }
    // The surface is reallocated only on a size change, and a new image is cleared at once.
    if (m_surface.size() != size) {
        m_surface = QImage(size, QImage::Format_RGB32);
        clearSurface();
    }
    // The mask is set again on every call, so a new RoundedValue reshapes the widget without a
    // resize.
    setMask(tv::roundedRegion(size, m_roundedValue, m_roundedValue));
    update();
}

void mm_checkbox::clearSurface()
{
    // Fills with the button-face system colour, then lays m_background over it at the origin; with
    // a null background only the fill remains.
    m_surface.fill(resolved(systemColorValue(ButtonFace)));
    if (!m_background.isNull()) {
        QPainter painter(&m_surface);
        painter.drawImage(0, 0, m_background);
    }
}

void mm_checkbox::refreshLook()
{
    // The old background is dropped first, so the clear below leaves a plain button-face surface.
    m_background = QImage();
    clearSurface();

    // Every disabled picture goes back off-screen. Only a disabled switch brings the one matching
    // size, state and caption to the origin, covering the drawing.
    for (ImageElement *look : m_disabledLooks)
        look->move(0, -200);
    const bool withCaption = !m_caption.isEmpty();
    if (!isEnabled())
        m_disabledLooks[disabledLookIndex(m_small, m_checked, withCaption)]->move(0, 0);

    // Sizing comes before drawing because a caption widens the surface, and a reallocated surface
    // must be cleared again before anything is drawn on it.
    applySizeAndShape();
    clearSurface();

    // With a caption the extended track is painted straight onto the surface and m_background
    // stays null. Without one the plain track becomes the background that clearSurface lays on.
    if (withCaption) {
        buildExtendedTrack();
    } else {
        m_background = track();
        clearSurface();
    }
    drawKnob();
    update();
}

// The track stretched under the caption: the track's middle strip fills the surface, its
// two ends are copied to both ends, the closing arc separates switch and caption.
void mm_checkbox::buildExtendedTrack()
{
    const QImage &t = track();
    const QImage &arc = m_small ? m_picarcsmall : m_picarc;
    const int sw = m_surface.width();
    const int sh = m_surface.height();
    // Big example on a 129-wide surface: track columns 20..21 are stretched over the surface,
    // columns 0..14 are copied to x 0, columns 33..47 to x 113 and the arc to x 45. The caption
    // starts at x 56.
    const int stripStart = m_small ? 5 : 20;
    const int stripWidth = m_small ? 1 : 2;
    const int leftEnd = m_small ? 6 : 15;
    const int rightEnd = m_small ? 9 : 15;
    const int rightEndAt = sw - (m_small ? 10 : 16);
    const int arcAt = t.width() - (m_small ? 1 : 3);
    const int textLeft = t.width() + (m_small ? 6 : 8);

    QPainter painter(&m_surface);
    // The stretched strip is drawn first so the copied ends and the arc overwrite it.
    painter.drawImage(QRect(0, 0, sw, sh), t, QRect(stripStart, 0, stripWidth, t.height()));
    painter.drawImage(0, 0, t, 0, 0, leftEnd, t.height());
    painter.drawImage(rightEndAt, 0, t, t.width() - rightEnd, 0, rightEnd, t.height());
    // A disabled switch leaves out the arc and draws its caption in the grey-text system colour.
    if (isEnabled())
        painter.drawImage(arcAt, 0, arc);

    painter.setFont(font());
    painter.setPen(isEnabled() ? resolved(m_captionColor)
                               : resolved(systemColorValue(GrayText)));
    const QFontMetrics metrics(font());
    // Centres the font height on the track height, ties to even: a 29-pixel track and a 16-pixel
    // font give 6.5, rounded to 6.
    const int textTop =
        static_cast<int>(roundHalfEven((t.height() - metrics.height()) / 2.0));
    const QRect textRect(QPoint(textLeft, textTop), QPoint(sw - 1, sh - 1));
    // The clip keeps a long caption's glyphs between the arc side and the surface's far edge.
    painter.setClipRect(textRect);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, ansiCaption());
}

void mm_checkbox::drawKnob()
{
    const QImage &t = track();
    const int sh = m_surface.height();
    const int radius = m_small ? kSmallKnobRadius : kBigKnobRadius;
    // Rounds height / 2 - 1 ties to even: 29 gives 13.5, rounded to 14; 16 gives 7.
    const auto middle = [](int height) {
        return static_cast<int>(roundHalfEven(height / 2.0 - 1));
    };
    // Checked uses x 15 (7 small) and the surface's middle. Unchecked uses x 32 for the big track
    // (48 - 16) or 15 small (23 - 8), and the big track takes its middle from the track height.
    if (m_checked) {
        mon_gradient(m_lines, m_surface, m_small, m_activecolor, m_small ? 7 : 15, middle(sh),
                     radius);
    } else {
        const int x = t.width() - (m_small ? 8 : 16);
        const int y = m_small ? middle(sh) : middle(t.height());
        mon_gradient(m_lines, m_surface, m_small, m_desActivecolor, x, y, radius);
    }
}

// Only the surface is painted; a shown disabled picture is a child widget drawn on top of it.
void mm_checkbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_surface);
}

void mm_checkbox::resizeEvent(QResizeEvent *)
{
    // Any outside resize is answered by going back to sizeHint's size.
    applySizeAndShape();
}

void mm_checkbox::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no mouse input, so a grab it still holds is released here.
        if (!isEnabled() && mouseGrabber() == this)
            releaseMouse();
        changed(QStringLiteral("Enabled"));
        refreshLook();
    } else if (event->type() == QEvent::FontChange) {
        // A font change alters the caption width, hence the size and the drawing.
        changed(QStringLiteral("Font"));
        refreshLook();
    }
}

void mm_checkbox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    // MouseMove is emitted before any enter or leave handling, with positions in the widget's
    // pixels.
    emit MouseMove(vbButton(event->buttons()), vbShift(event->modifiers()), at.x(), at.y());
    // Capture, so that the move that leaves the switch still arrives here.
    if (mouseGrabber() != this)
        grabMouse();
    // Edges test inclusively; while grabbed, positions outside the widget also arrive and fall
    // through to the leave branch.
    const bool inside =
        at.x() >= 0 && at.x() <= width() && at.y() >= 0 && at.y() <= height();
    if (inside) {
        // MouseEnters fires only on the move into the widget, not on each move inside it.
        if (!m_inside) {
            m_inside = true;
            emit MouseEnters(0, 0);
        }
        return;
    }
    m_inside = false;
    // With the grab released no further outside moves arrive, so MouseLeaves is emitted once per
    // exit.
    releaseMouse();
    emit MouseLeaves(0, 0);
}

void mm_checkbox::mousePressEvent(QMouseEvent *event)
{
    // The button is kept for onPlatformClick; only the left button reports MouseDown.
    m_lastButton = event->button();
    if (m_lastButton == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        emit MouseDown(vbButton(m_lastButton), vbShift(event->modifiers()), at.x(), at.y());
    }
}

void mm_checkbox::mouseReleaseEvent(QMouseEvent *event)
{
    m_lastButton = event->button();
    const QPoint at = event->position().toPoint();
    if (m_lastButton == Qt::LeftButton)
        emit MouseUp(vbButton(m_lastButton), vbShift(event->modifiers()), at.x(), at.y());
    // A press and release on the switch make a click, whichever the button.
    if (rect().contains(at))
        onPlatformClick();
}

// Only an enabled switch released with the left button toggles. setChecked emits PropertyChanged
// and repaints before Click, and MouseLeaves follows.
void mm_checkbox::onPlatformClick()
{
    if (!isEnabled() || m_lastButton != Qt::LeftButton)
        return;
    setChecked(!m_checked);
    emit Click();
    emit MouseLeaves(0, 0);
}

} // namespace tv::controls
