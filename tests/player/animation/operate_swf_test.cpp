// The page command that starts an animation: the values it leaves, the modal window, and a
// window that has played going when the next animation starts.
#include "tests/player/animation/animation_fixture.h"

#include "flash/shockwave_flash.h"
#include "player/catalog/frm_main.h"

#include <QPointer>
#include <QTimer>

namespace tv::test {
namespace {

using AnimationCommand = AnimationWindowTest;

// The animation window the catalog shows, or null.
frmSWF *shownWindow(const frmMain &catalog)
{
    for (frmSWF *window : catalog.findChildren<frmSWF *>()) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

TEST_F(AnimationCommand, OperateSwfLeavesItsValuesAndShowsTheWindowModally)
{
    frmMain catalog;
    catalog.show();
    ProgramValues &values = programValues();

    // Inside the modal window: it plays the chosen movie, then minimises itself.
    QPointer<frmSWF> first;
    QTimer::singleShot(0, [&] {
        first = shownWindow(catalog);
        if (!first)
            return;
        EXPECT_TRUE(first->isModal());
        waitUntil([&] { return first->Flash() && first->Flash()->shown(); }, 20000);
        first->minimise();
    });
    catalog.OperateSWF("2", "7", "title", "demo_blue.swf");
    ASSERT_TRUE(first) << "no animation window was shown";
    EXPECT_EQ(values.animationPosition, 2);
    EXPECT_EQ(values.animationListId, 7);
    EXPECT_EQ(values.animationFileName, "demo_blue.swf");
    EXPECT_EQ(first->is_display_percent, 1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(values.minimizedChild, first.data());

    // The next animation: the window that has played goes, a new one comes and is closed.
    QPointer<frmSWF> second;
    QTimer::singleShot(0, [&] {
        second = shownWindow(catalog);
        if (second)
            second->closeWindow();
    });
    catalog.OperateSWF("0", "7", "title", "demo_red.swf");
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    EXPECT_TRUE(waitUntil([&] { return first.isNull() && second.isNull(); }, 3000));
    EXPECT_TRUE(values.minimizedChild.isNull());
    EXPECT_EQ(values.animationFileName, "demo_red.swf");

    // Arguments that are no numbers change nothing and show nothing.
    catalog.OperateSWF("x", "7", "title", "other.swf");
    EXPECT_EQ(values.animationFileName, "demo_red.swf");
    EXPECT_EQ(shownWindow(catalog), nullptr);
}

} // namespace
} // namespace tv::test
