/*
 * Exercises cpvSlider through real mouse input on a shown window and through its setters: the
 * value a pointer position maps to, the order of its events, the value tip window, the layout of
 * thumb and rail, the rendered rail styles and property storage. Host builds an exposed window
 * around one slider with the 16 x 16 thumb picture. Recorder turns each signal into a text, and
 * take() hands back the whole sequence so a test compares it at once. Most expected numbers come
 * from the travel, the surface length minus the thumb's 16 pixels, e.g. 120 - 16 = 104.
 */
#include "art/artwork.h"
#include "controls/cpv_slider.h"
#include "controls/system_colors.h"
#include "controls/value_tip.h"
#include "platform/property_bag.h"
#include "tests/controls/renders.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using tv::PropertyBag;
using namespace tv::controls;

namespace {

// Renders the "slider_thumb" artwork at 16 x 16; the Host slider and the layout and rail rows take
// their travel and rail numbers from that thumb size.
QImage thumbPicture()
{
    return tv::art::render("slider_thumb", {16, 16});
}

// A shown window holding one slider at (20, 40) with a 16 x 16 thumb.
struct Host
{
    explicit Host(int orientation = cpvSlider::kHorizontal, QSize size = {120, 16})
    {
        window.resize(300, 200);
        slider = new cpvSlider(&window);
        slider->move(20, 40);
        slider->resize(size);
        slider->setBackColor(0xFFFFFF);
        slider->setOrientation(orientation);
        slider->setSliderIcon(thumbPicture());
        window.show();
        // Waits until the window is exposed before any test sends mouse events; being an EXPECT, a
        // failure is reported and the constructor still goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
    }
    QWidget window;
    cpvSlider *slider;
};

// Every event of a slider, in order.
struct Recorder
{
    // One lambda per signal appends a text; ValueChanged reads value() when it is raised, so the
    // text shows the value the slider holds at that moment.
    explicit Recorder(cpvSlider *slider)
    {
        QObject::connect(slider, &cpvSlider::ValueChanged, [this, slider] {
            events << QString("ValueChanged(%1)").arg(slider->value());
        });
        QObject::connect(slider, &cpvSlider::ArrivedFirst, [this] { events << "ArrivedFirst"; });
        QObject::connect(slider, &cpvSlider::ArrivedLast, [this] { events << "ArrivedLast"; });
        QObject::connect(slider, &cpvSlider::MouseDown, [this](int) { events << "MouseDown"; });
        QObject::connect(slider, &cpvSlider::MouseUp, [this](int) { events << "MouseUp"; });
        QObject::connect(slider, &cpvSlider::Click, [this] { events << "Click"; });
        QObject::connect(slider, &cpvSlider::InvalidPropertyValue,
                         [this](int number, const QString &property) {
                             // Recorded as "Error", the number and the property name, e.g.
                             // "Error380(Min)", so the order of failing setters can be compared
                             // too.
                             events << QString("Error%1(%2)").arg(number).arg(property);
                         });
    }
    // Returns the events since the last take and leaves the list empty, so each check sees only
    // what its own step raised.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

} // namespace

// Max 100, a 120-pixel surface and a 16-pixel thumb: 104 pixels of travel. The thumb is
// grabbed at its centre and dragged so that its left edge lands on `left`.
TEST(cpvSlider, DragValueTable)
{
    struct Case
    {
        int left;
        int value;
    };
    const Case cases[] = {
        {52, 50},   // round(52/104 * 100)
        {0, 0},     {1, 1},
        {13, 12},   // 12.5: ties to even
        {39, 38},   // 37.5: ties to even
        {103, 99},  {104, 100},
        {300, 100}, // clamped
        {-50, 0},   // clamped
    };
    for (const Case &c : cases) {
        Host host;
        host.slider->setMax(100);
        // Pressing at (8, 8) grabs the thumb at value 0 by its centre, so moving the pointer to
        // left + 8 puts the thumb's left edge on left.
        QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseMove(host.slider, QPoint(c.left + 8, 8));
        EXPECT_EQ(host.slider->value(), c.value) << "left " << c.left;
        // After the move the thumb snaps to the chosen value rather than staying under the
        // pointer: left 13 gives value 12 and x = 104 * 12 / 100 = 12.48, not 13.
        EXPECT_DOUBLE_EQ(host.slider->thumbPosition().x(), 104.0 * c.value / 100)
            << "snapped, left " << c.left;
        // Releasing ends the drag before this pass's Host is destroyed.
        QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(c.left + 8, 8));
    }
}

TEST(cpvSlider, VerticalDragCountsFromTheBottom)
{
    // 116 pixels tall with a 16-pixel thumb gives 100 pixels of travel and, with Max 10, ten
    // pixels per step.
    Host host(cpvSlider::kVertical, {16, 116});
    host.slider->setMax(10);
    EXPECT_EQ(host.slider->size(), QSize(16, 116));
    // Value 0 puts the thumb's top at 116 - 16 = 100.
    EXPECT_DOUBLE_EQ(host.slider->thumbPosition().y(), 100) << "value 0 sits at the bottom";
    // The press at y 108 is the centre of the thumb at y 100, so it grabs the thumb without moving
    // it.
    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(8, 108));
    QTest::mouseMove(host.slider, QPoint(8, 8 + 100 - 45)); // 45 of 100 pixels up: 4.5 -> 4
    EXPECT_EQ(host.slider->value(), 4);
    // Value 4 puts the thumb at 100 - 4 * 10 = 60, snapped from the 55 the pointer alone would
    // give.
    EXPECT_DOUBLE_EQ(host.slider->thumbPosition().y(), 60);
    // Far above the top the value clamps to Max 10 and the thumb to y 0.
    QTest::mouseMove(host.slider, QPoint(8, -40));
    EXPECT_EQ(host.slider->value(), 10);
    EXPECT_DOUBLE_EQ(host.slider->thumbPosition().y(), 0);
    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(8, -40));
}

TEST(cpvSlider, ClampingAtBothEndsArrivesAfterValueChanged)
{
    Host host;
    host.slider->setMax(100);
    host.slider->setValue(40);
    Recorder recorder(host.slider);
    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(50, 8)); // on the thumb (41.6)
    // The press was on the thumb, so no ValueChanged comes before MouseDown; the drag far right
    // clamps at 100, and ArrivedLast follows ValueChanged.
    QTest::mouseMove(host.slider, QPoint(400, 8));
    EXPECT_EQ(recorder.take(), QStringList({"MouseDown", "ValueChanged(100)", "ArrivedLast"}));
    QTest::mouseMove(host.slider, QPoint(-400, 8));
    EXPECT_EQ(recorder.take(), QStringList({"ValueChanged(0)", "ArrivedFirst"}));
    // A further move past the start gives 0 again, the value already held, so nothing is raised.
    QTest::mouseMove(host.slider, QPoint(-300, 8));
    EXPECT_TRUE(recorder.take().isEmpty()) << "still at the start: no change";
    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(-300, 8));
    EXPECT_EQ(recorder.take(), QStringList({"MouseUp"})) << "released outside: no Click";
}

TEST(cpvSlider, SettingValue)
{
    struct Step
    {
        int value;
        QStringList events;
    };
    // Each step is one setValue call and the exact events it must raise. ArrivedFirst or
    // ArrivedLast follows ValueChanged only for 0 and 10, the default Min and Max; 15 and -3 raise
    // no arrival event.
    const Step steps[] = {
        {5, {"ValueChanged(5)"}},
        {5, {}}, // the value it already has
        {10, {"ValueChanged(10)", "ArrivedLast"}},
        {0, {"ValueChanged(0)", "ArrivedFirst"}},
        {15, {"ValueChanged(15)"}}, // out of range counts as a change ...
        {15, {"ValueChanged(15)"}}, // ... every time, since the last value is forgotten
        {0, {"ValueChanged(0)", "ArrivedFirst"}},
        {-3, {"ValueChanged(-3)"}},
        {0, {"ValueChanged(0)", "ArrivedFirst"}},
    };
    cpvSlider slider;
    slider.setOrientation(cpvSlider::kHorizontal);
    Recorder recorder(&slider);
    for (const Step &step : steps) {
        slider.setValue(step.value);
        EXPECT_EQ(recorder.take(), step.events) << "value " << step.value;
    }
    // An out-of-range 0 after a reset is no change: the last value was reset to 0 already.
    slider.setMin(2);
    // Discards whatever setMin raised, so the check below sees only the setValue.
    recorder.take();
    slider.setValue(0);
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST(cpvSlider, MinAndMaxChecks)
{
    cpvSlider slider;
    slider.setValue(5);
    Recorder recorder(&slider);

    // setMin moved Value from 5 to the new Min 3, though 5 was in range, raising ValueChanged and
    // then ArrivedFirst.
    slider.setMin(3);
    EXPECT_EQ(slider.value(), 3);
    EXPECT_EQ(recorder.take(), QStringList({"ValueChanged(3)", "ArrivedFirst"}));
    slider.setMin(3);
    EXPECT_TRUE(recorder.take().isEmpty()) << "Min moves Value only when that is a change";

    // Min 10 equals the current Max 10 and Min 11 exceeds it; Max 3 equals Min 3 and Max 2 is
    // below it. All four are rejected with InvalidPropertyValue and leave Min, Max and Value as
    // they were, so Min has to stay strictly below Max.
    slider.setMin(10);
    slider.setMin(11);
    slider.setMax(3);
    slider.setMax(2);
    EXPECT_EQ(recorder.take(), QStringList({"Error380(Min)", "Error380(Min)", "Error380(Max)",
                                            "Error380(Max)"}));
    EXPECT_EQ(slider.min(), 3);
    EXPECT_EQ(slider.max(), 10);
    EXPECT_EQ(slider.value(), 3);

    // Max 4 is above Min 3 and is taken; Value 3 is still in range and no event is raised.
    slider.setMax(4);
    EXPECT_EQ(slider.max(), 4);
    EXPECT_TRUE(recorder.take().isEmpty()) << "Max leaves Value alone";
}

// A press beside the thumb centres it under the pointer before MouseDown; Click comes
// before MouseUp.
TEST(cpvSlider, PressBesideTheThumbAndRelease)
{
    Host host;
    host.slider->setMax(100);
    Recorder recorder(host.slider);
    // The press at x 60 is beside the thumb (0 to 16), so the thumb is centred under it: left edge
    // 60 - 8 = 52, value round(52 / 104 * 100) = 50.
    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(host.slider->value(), 50);
    EXPECT_DOUBLE_EQ(host.slider->thumbPosition().x(), 52);
    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(recorder.take(), QStringList({"ValueChanged(50)", "MouseDown", "Click", "MouseUp"}));
    // The release also ends the drag state.
    EXPECT_FALSE(host.slider->isDragging());

    // While Enabled is False presses are ignored; a release inside still clicks.
    host.slider->setEnabledProperty(false);
    // With Enabled False the press at x 100 leaves the value at 50, and only Click is raised, with
    // no MouseDown or MouseUp.
    QTest::mouseClick(host.slider, Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_EQ(host.slider->value(), 50);
    EXPECT_EQ(recorder.take(), QStringList({"Click"}));
}

TEST(cpvSlider, ValueTipWindow)
{
    Host host;
    host.slider->setMax(100);
    frmValueTip *tip = host.slider->valueTip();
    EXPECT_FALSE(tip->isVisible());
    QWidget *active = QApplication::activeWindow();

    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(8, 8));
    // Dragging the thumb's left edge from 0 to 52 sets value 50, which the tip shows while the
    // button is held.
    QTest::mouseMove(host.slider, QPoint(60, 8));
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->label()->text(), QString("50"));
    EXPECT_TRUE(tip->isWindow());
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(tip->windowType(), Qt::ToolTip) << "no frame, no task bar entry";
    EXPECT_TRUE(tip->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::activeWindow(), active) << "the tip took the activation";
    EXPECT_EQ(tip->label()->pos(), QPoint(2, 1));

    const QLabel *label = tip->label();
    const QPoint screen = host.slider->mapToGlobal(QPoint(0, 0));
    // The tip is the label plus 4 pixels wide, so (16 - width - 4) / 2 centres it over the
    // 16-pixel thumb at x 52, in screen coordinates; qRound settles a half pixel.
    const double x = 52 + screen.x() + (16 - label->width() - 4) / 2.0;
    // The tip starts the label height plus 5 pixels above the slider's top edge and is 3 pixels
    // taller than the label, so it ends 2 pixels above the slider.
    EXPECT_EQ(tip->geometry(), QRect(qRound(x), 0 + screen.y() - label->height() - 5,
                                     label->width() + 4, label->height() + 3));
    EXPECT_EQ(tip->palette().color(QPalette::Window),
              *resolveColor(systemColorValue(InfoBackground)));
    const QImage shown = tip->grab().toImage();
    tv::test::saveRender(shown, "slider_value_tip", 6);
    // The frame: light at the top-left corner, dark shadow along the bottom and right edges.
    EXPECT_EQ(shown.pixelColor(0, 0), *systemColor(Light3D));
    EXPECT_EQ(shown.pixelColor(tip->width() - 1, tip->height() - 1), *systemColor(DarkShadow3D));
    EXPECT_EQ(shown.pixelColor(0, tip->height() - 1), *systemColor(DarkShadow3D));

    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(60, 8));
    // Releasing hides the tip again.
    EXPECT_FALSE(tip->isVisible());

    // With ShowValueTip false a press on the thumb shows no tip.
    host.slider->setShowValueTip(false);
    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(tip->isVisible());
    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(8, 8));
}

TEST(cpvSlider, VerticalValueTipSitsLeftOfTheThumb)
{
    Host host(cpvSlider::kVertical, {16, 116});
    QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(8, 108));
    const frmValueTip *tip = host.slider->valueTip();
    const QLabel *label = tip->label();
    const QPoint screen = host.slider->mapToGlobal(QPoint(0, 0));
    // A vertical slider centres the tip on the thumb at y 100 along the vertical axis and puts it
    // left of the slider, at the label width plus 6 pixels from its left edge.
    const double y = 100 + screen.y() + (16 - label->height() - 4) / 2.0;
    EXPECT_EQ(tip->pos(), QPoint(screen.x() - label->width() - 6, qRound(y)));
    QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(8, 108));
}

TEST(cpvSlider, LayoutAndRail)
{
    struct Case
    {
        const char *name;
        int orientation;
        QSize given;
        int railStyle;
        QSize railPicture; // empty: none
        QSize size;
        QPointF thumb; // at value 0
        QRect rail;
    };
    // The thumb's 16 pixels set the cross size (height 40 becomes 16, width 0 becomes 16). The
    // rail is 4 pixels thick and inset 6 pixels at each end (120 gives 108). A rail picture sets
    // the length to its own plus 4 (120 gives 124, 90 gives 94), and a thicker one sets the cross
    // size with the thumb centred: (24 - 16) / 2 = 4. Vertical value 0 sits at the far end: 100 -
    // 16 = 84. Style 99 without a picture lays out like the plain rail.
    const Case cases[] = {
        {"horizontal", cpvSlider::kHorizontal, {120, 40}, 0, {}, {120, 16}, {0, 0}, {6, 6, 108, 4}},
        {"horizontal from width 0", cpvSlider::kHorizontal, {0, 0}, 0, {}, {16, 16}, {0, 0}, {6, 6, 4, 4}},
        {"vertical", cpvSlider::kVertical, {40, 100}, 1, {}, {16, 100}, {0, 84}, {6, 6, 4, 88}},
        {"rail picture", cpvSlider::kHorizontal, {50, 50}, 99, {120, 8}, {124, 16}, {0, 0}, {6, 6, 112, 4}},
        {"tall rail picture", cpvSlider::kHorizontal, {50, 50}, 99, {120, 24}, {124, 24}, {0, 4}, {6, 6, 112, 4}},
        {"vertical rail picture", cpvSlider::kVertical, {50, 50}, 99, {24, 90}, {24, 94}, {4, 78}, {6, 6, 4, 82}},
        {"rail style 99 without picture", cpvSlider::kHorizontal, {80, 40}, 99, {}, {80, 16}, {0, 0}, {6, 6, 68, 4}},
    };
    for (const Case &c : cases) {
        cpvSlider slider;
        slider.resize(c.given);
        slider.setOrientation(c.orientation);
        slider.setRailStyle(c.railStyle);
        if (!c.railPicture.isEmpty())
            slider.setRailPicture(tv::art::render("slider_rail", c.railPicture));
        slider.setSliderIcon(thumbPicture());
        EXPECT_EQ(slider.size(), c.size) << c.name;
        EXPECT_EQ(slider.thumbPosition(), c.thumb) << c.name;
        EXPECT_EQ(slider.railRect(), c.rail) << c.name;
    }
}

// Rail styles 0 to 4 draw like the Windows edges into the rail rectangle; 99 draws the
// rail picture. Renders of each are saved.
TEST(cpvSlider, RailStylesRender)
{
    struct Case
    {
        int style;
        int topLeft;     // system colour at the rail's top-left pixel, -1 the back colour
        int bottomRight; // at its bottom-right pixel
    };
    const Case cases[] = {{0, ButtonShadow, ButtonHighlight},
                          {1, Light3D, DarkShadow3D},
                          {2, ButtonShadow, ButtonHighlight},
                          {3, ButtonHighlight, ButtonShadow},
                          {4, -1, -1},
                          {7, -1, -1}};
    for (const Case &c : cases) {
        cpvSlider slider;
        slider.resize(120, 16);
        slider.setOrientation(cpvSlider::kHorizontal);
        slider.setBackColor(0xFFFFFF);
        slider.setRailStyle(c.style);
        slider.setSliderIcon(thumbPicture());
        slider.setMax(100);
        slider.setValue(75);
        const QImage image = tv::test::renderWidget(&slider);
        tv::test::saveRender(image, QString("slider_rail_style_%1").arg(c.style));
        // A negative index stands for the white back colour set above; others are looked up with
        // systemColor.
        const auto expected = [](int index) {
            return index < 0 ? QColor(Qt::white) : *systemColor(index);
        };
        // (6, 6) and (113, 9) are the first and last pixels of the 108 x 4 rail at (6, 6); styles
        // 4 and 7 leave both at the back colour.
        EXPECT_EQ(image.pixelColor(6, 6), expected(c.topLeft)) << "style " << c.style;
        EXPECT_EQ(image.pixelColor(113, 9), expected(c.bottomRight)) << "style " << c.style;
        EXPECT_EQ(image.pixelColor(78 + 8, 8), thumbPicture().pixelColor(8, 8))
            << "thumb at 0.75 * 104 = 78";
    }

    // This slider keeps its default size, so it takes its length from the picture: 124 wide, with
    // the 120 x 8 picture drawn at ((124 - 120) / 2, (16 - 8) / 2) = (2, 4).
    cpvSlider pictured;
    pictured.setOrientation(cpvSlider::kHorizontal);
    pictured.setBackColor(0xFFFFFF);
    pictured.setRailStyle(cpvSlider::kRailPictureStyle);
    const QImage rail = tv::art::render("slider_rail", {120, 8});
    pictured.setRailPicture(rail);
    pictured.setSliderIcon(thumbPicture());
    pictured.setMax(100);
    pictured.setValue(30);
    const QImage image = tv::test::renderWidget(&pictured);
    tv::test::saveRender(image, "slider_rail_picture");
    EXPECT_EQ(image.pixelColor(2 + 100, 4 + 4), rail.pixelColor(100, 4)) << "rail at (2, 4)";

    // The shown vertical slider is only saved as a render, with no pixel checks.
    Host vertical(cpvSlider::kVertical, {16, 120});
    vertical.slider->setMax(100);
    vertical.slider->setValue(30);
    tv::test::saveRender(tv::test::renderWidget(vertical.slider), "slider_vertical");
}

TEST(cpvSlider, StoredProperties)
{
    cpvSlider fresh;
    PropertyBag empty;
    // With every property at its default WriteProperties stores no key at all.
    fresh.WriteProperties(empty);
    EXPECT_TRUE(empty.values().isEmpty()) << "a new slider stores nothing";

    cpvSlider original;
    original.resize(120, 16);
    original.setOrientation(cpvSlider::kHorizontal);
    original.setSliderIcon(thumbPicture());
    original.setMax(100);
    original.setValue(50);
    original.setShowValueTip(false);
    PropertyBag bag;
    original.WriteProperties(bag);
    // The five properties set on original are stored, in name order; its size is not.
    EXPECT_EQ(bag.values().keys(),
              QStringList({"Max", "Orientation", "ShowValueTip", "SliderIcon", "Value"}));

    cpvSlider copy;
    copy.resize(120, 16);
    Recorder recorder(&copy);
    // ReadProperties sets the fields without raising events and also sets the last value, which is
    // why the later setValue(50) raises nothing.
    copy.ReadProperties(bag);
    EXPECT_TRUE(recorder.take().isEmpty()) << "reading raises no events";
    EXPECT_EQ(copy.max(), 100);
    EXPECT_EQ(copy.value(), 50);
    EXPECT_EQ(copy.orientation(), cpvSlider::kHorizontal);
    EXPECT_FALSE(copy.showValueTip());
    EXPECT_EQ(copy.sliderIcon(), original.sliderIcon());
    // Reading also lays out the thumb: 104 * 50 / 100 = 52 on the 120-pixel copy.
    EXPECT_EQ(copy.thumbPosition(), QPointF(52, 0));
    copy.setValue(50);
    EXPECT_TRUE(recorder.take().isEmpty()) << "the read value is the last value";

    // Stored values bypass the setters' checks.
    cpvSlider unchecked;
    // Min equal to Max, which setMin and setMax reject, is taken as it is from a bag.
    unchecked.ReadProperties(PropertyBag({{"Min", 5}, {"Max", 5}}));
    EXPECT_EQ(unchecked.min(), 5);
    EXPECT_EQ(unchecked.max(), 5);
}
