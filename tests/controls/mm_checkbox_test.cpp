/*
 * Tests the mm_checkbox switch through its setters, stored properties, pointer events and drawn
 * surface. Each test builds its own switch, either alone or as the child of a window (Host when
 * real pointer events need an exposed window), applies settings in a fixed order and then checks
 * size, mask, emitted signals or pixels. Order matters because Small and RoundedValue overwrite
 * each other, so whichever is set last decides. Renders go through renderWidget and saveRender so
 * the pictures can be inspected.
 */
#include "controls/mm_checkbox.h"
#include "controls/system_colors.h"
#include "platform/ansi.h"
#include "platform/property_bag.h"
#include "tests/controls/renders.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using tv::PropertyBag;
using namespace tv::controls;

namespace {

// Given both to the windows and to the width test's font metrics, so expected caption widths are
// measured with the same font the switch draws with.
QFont tahoma()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

// A shown window holding one switch at (10, 10), so the pointer can leave the switch and
// still be over a window.
struct Host
{
    // The switch is a child of window, so the window deletes it. Waiting for exposure means the
    // window is mapped before QTest sends pointer events to it.
    Host()
    {
        window.resize(300, 80);
        window.setFont(tahoma());
        box = new mm_checkbox(&window);
        box->move(10, 10);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
    mm_checkbox *box;
};

// Builds the object name of the disabled-look child expected for a state. For example, big,
// unchecked and without caption gives "pic_des_big_uncheck", and small, checked and with caption
// gives "pic_des_small_check_avec_caption".
QString disabledLookName(bool small, bool checked, bool withCaption)
{
    return QString("pic_des_%1_%2%3")
        .arg(small ? "small" : "big", checked ? "check" : "uncheck",
             withCaption ? "_avec_caption" : "");
}

} // namespace

TEST(mm_checkbox, NewInstance)
{
    mm_checkbox box;
    EXPECT_EQ(box.size(), QSize(49, 30));
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(box.isSmall());
    EXPECT_EQ(box.roundedValue(), 27) << "RoundedValue 27 wins over the 26 Small sets";
    EXPECT_EQ(box.activecolor(), 0x8000u);
    EXPECT_EQ(box.desActivecolor(), 0x808080u);
    EXPECT_EQ(box.captionColor(), 0u);
    // The centre of the 49x30 switch is inside the mask and the left edge's midpoint stays in,
    // while the corner is cut, so the shape only trims the corners.
    EXPECT_TRUE(box.mask().contains(QPoint(24, 15)));
    EXPECT_FALSE(box.mask().contains(QPoint(0, 0))) << "corners are cut off";
    EXPECT_TRUE(box.mask().contains(QPoint(0, 15)));
}

// Small sets RoundedValue to 9 or 26; a RoundedValue set afterwards wins, and so does a
// stored RoundedValue over the Small read before it.
TEST(mm_checkbox, SmallAndRoundedValueInBothOrders)
{
    // apply performs the setter sequence under test. rounded and size are the results expected
    // after it. Size follows Small alone: 24x16 when small, 49x30 otherwise, whatever RoundedValue
    // is.
    struct Case
    {
        const char *name;
        std::function<void(mm_checkbox &)> apply;
        int rounded;
        QSize size;
    };
    // The last case shows that the stored defaults differ from a new switch's: an empty bag gives
    // RoundedValue 5 and the small size, while the constructor gives 27 and 49x30.
    const Case cases[] = {
        {"RoundedValue then Small", [](mm_checkbox &b) { b.setRoundedValue(12); b.setSmall(true); }, 9, {24, 16}},
        {"RoundedValue then not Small", [](mm_checkbox &b) { b.setRoundedValue(12); b.setSmall(false); }, 26, {49, 30}},
        {"Small then RoundedValue", [](mm_checkbox &b) { b.setSmall(true); b.setRoundedValue(12); }, 12, {24, 16}},
        {"stored Small and RoundedValue",
         [](mm_checkbox &b) { b.ReadProperties(PropertyBag({{"Small", false}, {"RoundedValue", 20}})); }, 20, {49, 30}},
        {"stored defaults", [](mm_checkbox &b) { b.ReadProperties(PropertyBag()); }, 5, {24, 16}},
    };
    // A fresh switch per case keeps one case's setters from affecting the next.
    for (const Case &c : cases) {
        mm_checkbox box;
        c.apply(box);
        EXPECT_EQ(box.roundedValue(), c.rounded) << c.name;
        EXPECT_EQ(box.size(), c.size) << c.name;
    }
}

// A caption widens the switch by its width in code page 936 (characters it lacks count as
// "?") plus 300 twips (20 pixels).
TEST(mm_checkbox, WidthOfACaptionedSwitch)
{
    const QString captions[] = {"自动播放", "Auto", "A\U0001F600"};
    for (const QString &caption : captions) {
        mm_checkbox box;
        box.setFont(tahoma());
        box.setCaption(caption);
        // Round-tripping through the ANSI conversion yields the text the switch actually measures,
        // so both sides of the comparison use the same string.
        const QString drawn = tv::ansi::toUnicode(tv::ansi::fromUnicode(caption));
        const int textWidth = QFontMetrics(tahoma()).horizontalAdvance(drawn);
        // The expected width is 49 for the body plus the text width plus 20. For a text width of
        // W, that is 69 + W.
        EXPECT_EQ(box.width(), 49 + textWidth + 20) << qPrintable(caption);
        EXPECT_EQ(box.height(), 30);
        // Clearing the caption brings the width back to 49, so widening does not accumulate across
        // caption changes.
        box.setCaption(QString());
        EXPECT_EQ(box.width(), 49);
    }
    EXPECT_EQ(tv::ansi::toUnicode(tv::ansi::fromUnicode("A\U0001F600")), QString("A?"));
}

TEST(mm_checkbox, LeftClickFlipsOtherButtonsDoNothing)
{
    Host host;
    QStringList events;
    QObject::connect(host.box, &mm_checkbox::Click, [&] {
        events << (host.box->isChecked() ? "Click(on)" : "Click(off)");
    });
    QObject::connect(host.box, &mm_checkbox::MouseDown,
                     [&](int button, int, int, int) { events << QString("MouseDown(%1)").arg(button); });
    QObject::connect(host.box, &mm_checkbox::MouseUp,
                     [&](int button, int, int, int) { events << QString("MouseUp(%1)").arg(button); });
    QObject::connect(host.box, &mm_checkbox::MouseLeaves, [&](int, int) { events << "MouseLeaves"; });

    // Right and middle clicks emit nothing at all, not even MouseDown or MouseUp, besides leaving
    // the state unchanged.
    QTest::mouseClick(host.box, Qt::RightButton, {}, QPoint(20, 15));
    QTest::mouseClick(host.box, Qt::MiddleButton, {}, QPoint(20, 15));
    EXPECT_FALSE(host.box->isChecked());
    EXPECT_TRUE(events.isEmpty()) << qPrintable(events.join(' '));

    QTest::mouseClick(host.box, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(host.box->isChecked());
    // Button code 1 is the left button. Click is emitted after the state has flipped, and
    // MouseLeaves follows the click.
    EXPECT_EQ(events, QStringList({"MouseDown(1)", "MouseUp(1)", "Click(on)", "MouseLeaves"}));

    events.clear();
    QTest::mouseClick(host.box, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(host.box->isChecked());
    EXPECT_EQ(events, QStringList({"MouseDown(1)", "MouseUp(1)", "Click(off)", "MouseLeaves"}));

    // Disabling suppresses every signal, not only the toggle.
    host.box->setEnabled(false);
    events.clear();
    QTest::mouseClick(host.box, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(host.box->isChecked());
    EXPECT_TRUE(events.isEmpty()) << "a disabled switch takes no clicks";
}

// The switch captures the pointer while it is over it, so the move that leaves is seen.
TEST(mm_checkbox, PointerTrackingWithCapture)
{
    Host host;
    QStringList events;
    QObject::connect(host.box, &mm_checkbox::MouseEnters, [&](int x, int y) {
        events << QString("MouseEnters(%1,%2)").arg(x).arg(y);
    });
    QObject::connect(host.box, &mm_checkbox::MouseLeaves, [&](int x, int y) {
        events << QString("MouseLeaves(%1,%2)").arg(x).arg(y);
    });
    QSignalSpy moves(host.box, &mm_checkbox::MouseMove);

    // Moves go through the window, as the desktop delivers them, so the capture decides
    // which widget receives them.
    QWindow *window = host.window.windowHandle();
    // Starting outside the switch makes the next move an entry.
    QTest::mouseMove(window, QPoint(200, 60));
    // The switch sits at (10, 10) in the window, so window point (20, 20) is switch point (10,
    // 10). Entering makes the switch grab the mouse.
    QTest::mouseMove(window, QPoint(20, 20)); // (10, 10) on the switch
    EXPECT_EQ(QWidget::mouseGrabber(), host.box);
    QTest::mouseMove(window, QPoint(30, 22));
    // A further move inside does not repeat MouseEnters. Both MouseEnters and MouseLeaves report
    // (0, 0) rather than the pointer position.
    EXPECT_EQ(events, QStringList({"MouseEnters(0,0)"}));
    QTest::mouseMove(window, QPoint(200, 60));
    EXPECT_EQ(events, QStringList({"MouseEnters(0,0)", "MouseLeaves(0,0)"}));
    // Leaving releases the grab.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Three moves are counted: the two over the switch and the one to (200, 60), which reaches the
    // switch only through the grab. The first move, made before any grab, is not counted.
    EXPECT_EQ(moves.count(), 3);
}

// A disabled switch shows the disabled look that matches it at the top left, draws no
// closing arc and its caption in grey; the knob is still on the surface beneath.
TEST(mm_checkbox, DisabledLook)
{
    // All eight combinations of size, state and caption, each in its own window so no state
    // carries over from one combination to the next.
    for (const bool small : {false, true}) {
        for (const bool checked : {false, true}) {
            for (const bool withCaption : {false, true}) {
                QWidget window;
                window.setFont(tahoma());
                auto *box = new mm_checkbox(&window);
                box->setSmall(small);
                box->setChecked(checked);
                box->setCaption(withCaption ? "自动播放" : "");
                box->setEnabled(false);
                const QString expected = disabledLookName(small, checked, withCaption);
                // Every disabled-look child is checked. Only the one matching the state sits at
                // (0, 0); all others are parked at (0, -200), above the visible area.
                for (QWidget *look : box->findChildren<QWidget *>(QRegularExpression("^pic_des_"))) {
                    const bool shown = look->objectName() == expected;
                    EXPECT_EQ(look->pos(), shown ? QPoint(0, 0) : QPoint(0, -200))
                        << qPrintable(look->objectName());
                }
                // A checked knob sits at the left (x 15 big, 7 small) and an unchecked one at the
                // right (x 32 big, 15 small). y is 14 big and 7 small.
                const int knobX = checked ? (small ? 7 : 15) : (small ? 15 : 32);
                const int knobY = small ? 7 : 14;
                EXPECT_EQ(box->surface().pixel(knobX, knobY) & 0xFFFFFF, 0xFFFFFFu)
                    << "knob centre " << qPrintable(expected);
                // Re-enabling parks the shown look at (0, -200) again.
                box->setEnabled(true);
                EXPECT_EQ(box->findChild<QWidget *>(expected)->pos(), QPoint(0, -200));
            }
        }
    }
}

TEST(mm_checkbox, DisabledCaptionHasNoArcAndGreyText)
{
    QWidget window;
    window.setFont(tahoma());
    auto *box = new mm_checkbox(&window);
    box->setChecked(true); // knob at the left, clear of the arc
    box->setCaptionColor(rgbValue(255, 0, 0));
    box->setCaption("自动播放");
    // Snapshots taken before and after disabling, so the same switch is compared with itself.
    const QImage enabled = box->surface();
    box->setEnabled(false);
    const QImage disabled = box->surface();

    // Columns 45..51 hold the arc when enabled; disabled they show the plain middle strip.
    bool arcDiffers = false;
    // Each pixel in columns 45 to 51 is compared with column 40 of the same row, rows 0 to 28.
    for (int y = 0; y < 29; ++y) {
        for (int x = 45; x < 52; ++x) {
            EXPECT_EQ(disabled.pixel(x, y), disabled.pixel(40, y)) << x << "," << y;
            arcDiffers |= enabled.pixel(x, y) != enabled.pixel(40, y);
        }
    }
    EXPECT_TRUE(arcDiffers) << "the enabled switch draws its closing arc";

    // Only columns from 56 on are scanned, right of the 49-pixel body, so only caption pixels are
    // counted.
    const auto hasColour = [](const QImage &image, const QColor &colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 56; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(enabled, QColor(255, 0, 0)));
    EXPECT_FALSE(hasColour(disabled, QColor(255, 0, 0)));
    // The disabled caption takes the resolved GrayText colour in place of the caption colour.
    EXPECT_TRUE(hasColour(disabled, *resolveColor(systemColorValue(GrayText))));
}

TEST(mm_checkbox, StoredProperties)
{
    mm_checkbox fresh;
    PropertyBag bag;
    fresh.WriteProperties(bag);
    // A new switch's RoundedValue 27 and not-small differ from the stored defaults (5 and small),
    // so those are the only keys written.
    EXPECT_EQ(bag.values().keys(), QStringList({"RoundedValue", "Small"}))
        << "a new switch differs from the stored defaults only there";

    QWidget window;
    window.setFont(tahoma());
    auto *original = new mm_checkbox(&window);
    original->setChecked(true);
    original->setSmall(false);
    original->setRoundedValue(27);
    original->setActivecolor(0xFF8080);
    original->setCaptionColor(0xFF8080);
    original->setCaption("自动播放");
    PropertyBag saved;
    original->WriteProperties(saved);
    // The switch inherits the window's font, which counts as the default and is not written.
    EXPECT_FALSE(saved.contains("Font")) << "the ambient font is the default";
    // desActivecolor was left at its default, so no entry is written for it.
    EXPECT_FALSE(saved.contains("desActivecolor"));

    // The copy sits in the same window, so it gets the same inherited font, and its surface can
    // match pixel for pixel.
    auto *copy = new mm_checkbox(&window);
    copy->ReadProperties(saved);
    EXPECT_TRUE(copy->isChecked());
    EXPECT_FALSE(copy->isSmall());
    EXPECT_EQ(copy->roundedValue(), 27);
    EXPECT_EQ(copy->activecolor(), 0xFF8080u);
    EXPECT_EQ(copy->captionColor(), 0xFF8080u);
    EXPECT_EQ(copy->caption(), QString("自动播放"));
    EXPECT_EQ(copy->font(), window.font());
    EXPECT_EQ(copy->surface(), original->surface());
}

// Every state draws differently from its neighbours (checked, caption, enabled), for both
// sizes; the renders are kept as PNG files for people to look at.
TEST(mm_checkbox, EveryStateDrawsItsOwnPicture)
{
    // The defaulted three-way comparison gives State the ordering std::map needs for its keys.
    struct State
    {
        bool small, checked, withCaption, enabled;
        auto operator<=>(const State &) const = default;
    };
    std::map<State, QImage> renders;
    for (const bool small : {false, true}) {
        for (const bool checked : {false, true}) {
            for (const bool withCaption : {false, true}) {
                // Sixteen renders in all, one for each combination of the four flags.
                for (const bool enabled : {true, false}) {
                    QWidget window;
                    window.setFont(tahoma());
                    auto *box = new mm_checkbox(&window);
                    box->setSmall(small);
                    // RoundedValue is set after Small, so the value given here is the one that
                    // holds.
                    box->setRoundedValue(small ? 9 : 27);
                    box->setActivecolor(0xFF8080);
                    box->setCaptionColor(0xFF8080);
                    box->setChecked(checked);
                    box->setCaption(withCaption ? "自动播放" : "");
                    box->setEnabled(enabled);
                    const QImage image = tv::test::renderWidget(box);
                    ASSERT_FALSE(image.isNull());
                    renders[{small, checked, withCaption, enabled}] = image;
                    tv::test::saveRender(image,
                                         QString("toggle_%1_%2%3%4")
                                             .arg(small ? "small" : "normal",
                                                  checked ? "on" : "off",
                                                  withCaption ? "_caption" : "",
                                                  enabled ? "" : "_disabled"));
                }
            }
        }
    }
    for (const auto &[state, image] : renders) {
        // For each state, the three neighbours differ from it in exactly one flag.
        const State flipped[] = {
            {state.small, !state.checked, state.withCaption, state.enabled},
            {state.small, state.checked, !state.withCaption, state.enabled},
            {state.small, state.checked, state.withCaption, !state.enabled},
        };
        for (const State &other : flipped) {
            // A disabled switch without caption may look like the enabled one: only the
            // caption is greyed.
            if (!state.withCaption && other.enabled != state.enabled)
                continue;
            EXPECT_NE(image, renders.at(other))
                << "small " << state.small << " checked " << state.checked << " caption "
                << state.withCaption << " enabled " << state.enabled;
        }
    }
}
