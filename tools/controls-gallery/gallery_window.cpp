/*
 * Builds a gallery of the custom switch and slider controls on a white background. Each add method
 * lays its section out from a given top edge and returns that section's bottom, so the constructor
 * stacks switches, then sliders, then an event log below them. Every control's signals go through
 * report, which overwrites the log label, so only the latest event is shown.
 */
#include "tools/controls-gallery/gallery_window.h"

#include "art/artwork.h"
#include "controls/cpv_slider.h"
#include "controls/mm_checkbox.h"

#include <QLabel>

namespace tv::tools {

using controls::cpvSlider;
using controls::mm_checkbox;

namespace {

constexpr int kMargin = 16;
// Each switch variant gets its own column. The three nested two-way loops make 8 columns, so the
// window is 2*16 + 8*150 = 1232 px wide.
constexpr int kColumnWidth = 150;
constexpr controls::OleColor kAutoPlayColour = 0xFF8080; // the book and animation windows'

QFont tahoma()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace

// Order matters here: the sliders start one margin below the switches' returned bottom. The 20 px
// log sits one margin below the sliders, and the final height adds room for it plus a bottom
// margin.
GalleryWindow::GalleryWindow(QWidget *parent) : QWidget(parent), m_log(new QLabel(this))
{
    setWindowTitle(QStringLiteral("toviread controls"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    int top = addSwitches(kMargin);
    top = addSliders(top + kMargin);
    m_log->setGeometry(kMargin, top + kMargin, 8 * kColumnWidth, 20);
    m_log->setText(QStringLiteral("Events show here."));
    resize(2 * kMargin + 8 * kColumnWidth, top + 2 * kMargin + 20);
}

// adjustSize sizes the label to its text first, so callers can use geometry().bottom() + 8 as the
// next free row.
QLabel *GalleryWindow::addHeading(const QString &text, int top)
{
    auto *heading = new QLabel(text, this);
    heading->move(kMargin, top);
    heading->adjustSize();
    return heading;
}

// Builds one column per combination of caption, enabled and checked. The innermost loop stacks the
// normal switch above the small one, and a label naming the combination goes under them. The
// lowest label bottom of all columns is returned.
int GalleryWindow::addSwitches(int top)
{
    top = addHeading(QStringLiteral("mm_checkbox: normal and small, on and off, caption, "
                                    "disabled (click the enabled ones)"),
                     top)->geometry().bottom() + 8;
    int bottom = top;
    int column = 0;
    for (const bool withCaption : {false, true}) {
        for (const bool enabled : {true, false}) {
            for (const bool checked : {true, false}) {
                int y = top;
                for (const bool small : {false, true}) {
                    auto *box = new mm_checkbox(this);
                    box->setFont(tahoma());
                    box->setSmall(small);
                    // Only the normal-size switch is given a rounding value; the small one keeps
                    // its own.
                    if (!small)
                        box->setRoundedValue(27);
                    box->setActivecolor(kAutoPlayColour);
                    box->setCaptionColor(kAutoPlayColour);
                    box->setChecked(checked);
                    box->setCaption(withCaption ? QStringLiteral("自动播放") : QString());
                    box->setEnabled(enabled);
                    box->move(kMargin + column * kColumnWidth, y);
                    // Captures box so the report reads its checked state at click time, not at
                    // setup.
                    connect(box, &mm_checkbox::Click, this, [this, box] {
                        report(QStringLiteral("Click: Checked = %1").arg(box->isChecked()));
                    });
                    connect(box, &mm_checkbox::MouseEnters, this,
                            [this] { report(QStringLiteral("MouseEnters")); });
                    connect(box, &mm_checkbox::MouseLeaves, this,
                            [this] { report(QStringLiteral("MouseLeaves")); });
                    y += box->height() + 10;
                }
                auto *label = new QLabel(
                    QStringLiteral("%1%2%3")
                        .arg(checked ? "on" : "off", withCaption ? ", caption" : "",
                             enabled ? "" : ", disabled"),
                    this);
                label->move(kMargin + column * kColumnWidth, y);
                label->adjustSize();
                // Columns can end at different heights because captioned switches may be taller,
                // so the maximum is kept.
                bottom = std::max(bottom, label->geometry().bottom());
                ++column;
            }
        }
    }
    return bottom;
}

int GalleryWindow::addSliders(int top)
{
    top = addHeading(QStringLiteral("cpvSlider: rail styles 0 to 4, a rail picture (99), "
                                    "upright; drag for the value tip"),
                     top)->geometry().bottom() + 8;
    const QImage thumb = art::render(QStringLiteral("slider_thumb"), {16, 16});
    // Every slider reports under a name: the horizontal ones use their label text, so events say
    // which rail style they came from.
    const auto connectEvents = [this](cpvSlider *slider, const QString &name) {
        connect(slider, &cpvSlider::ValueChanged, this, [this, slider, name] {
            report(QStringLiteral("%1: ValueChanged %2").arg(name).arg(slider->value()));
        });
        connect(slider, &cpvSlider::ArrivedFirst, this,
                [this, name] { report(name + QStringLiteral(": ArrivedFirst")); });
        connect(slider, &cpvSlider::ArrivedLast, this,
                [this, name] { report(name + QStringLiteral(": ArrivedLast")); });
    };

    const int styles[] = {0, 1, 2, 3, 4, cpvSlider::kRailPictureStyle};
    int y = top;
    for (const int style : styles) {
        auto *label = new QLabel(QStringLiteral("RailStyle %1").arg(style), this);
        label->move(kMargin, y);
        label->adjustSize();
        auto *slider = new cpvSlider(this);
        slider->resize(200, 16);
        slider->setBackColor(0xFFFFFF);
        slider->setOrientation(cpvSlider::kHorizontal);
        slider->setRailStyle(style);
        if (style == cpvSlider::kRailPictureStyle)
            slider->setRailPicture(art::render(QStringLiteral("slider_rail"), {196, 8}));
        slider->setSliderIcon(thumb);
        slider->setMax(100);
        // For styles 0 to 4 this gives values 0, 20, 40, 60 and 80 out of 100, so the thumbs sit
        // at visibly different places.
        slider->setValue(20 * (style % 6));
        slider->move(kMargin + 100, y);
        connectEvents(slider, label->text());
        y += 36;
    }

    auto *upright = new cpvSlider(this);
    // The upright slider spans the horizontal rows. With six rows 36 px apart, y - top is 216, so
    // it is 196 px tall.
    upright->resize(16, y - top - 20);
    upright->setBackColor(0xFFFFFF);
    upright->setOrientation(cpvSlider::kVertical);
    upright->setSliderIcon(thumb);
    upright->setMax(10);
    upright->setValue(3);
    upright->move(kMargin + 400, top);
    connectEvents(upright, QStringLiteral("upright"));
    return y;
}

// Replaces the text rather than appending, so each new event hides the one before.
void GalleryWindow::report(const QString &event)
{
    m_log->setText(event);
}

} // namespace tv::tools
