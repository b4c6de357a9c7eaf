// The launcher's window: its layout from twips, its kind and its rounded corners.
#include "launcher/frmupdate.h"

#include "controls/download/bkdlcontrol.h"
#include "tests/support/qt_printing.h"
#include "tests/support/support.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The form is built and checked with XDG_RUNTIME_DIR pointing at a temporary folder, and the old
// value is put back once the form is gone.
TEST(LauncherWindow, LayoutKindAndRoundedCorners)
{
    // Its own runtime folder: the window takes the instance lock and serves the link.
    QTemporaryDir runtime;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // The block ends the form's life before the variable is restored and before the temporary
        // folder is removed.
        tv::launcher::frmupdate form;
        // At 15 twips per pixel, 5310 / 15 = 354 and 1080 / 15 = 72.
        EXPECT_EQ(form.size(), QSize(354, 72)); // 5310 by 1080 twips
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(form.windowType(), Qt::Tool); // no task bar entry
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The window is centred on the screen's available area, with up to 2 pixels allowed for
        // rounding.
        EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 2);

        const auto *label = form.findChild<QLabel *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8("正在初始化,请等候....."));
        EXPECT_EQ(label->geometry(), QRect(28, 6, 171, 17));
        const auto *control = form.findChild<tv::bkDLControl *>();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), QRect(26, 38, 301, 23));
        EXPECT_TRUE(control->isVisibleTo(&form));
        EXPECT_TRUE(control->ShowProgress());

        form.show();
        // The window is shown first so that the grab draws it as it really looks, and the picture
        // is kept as an artifact.
        form.grab().save(tv::test::artifactsDir() + "/launcher_window.png");
        const QRegion mask = form.mask();
        EXPECT_TRUE(mask.contains(QPoint(177, 36)));
        EXPECT_TRUE(mask.contains(QPoint(177, 0)));
        // The four corner pixels are at width - 1 = 353 and height - 1 = 71, and the rounded mask
        // must leave all of them out.
        for (const QPoint corner : {QPoint(0, 0), QPoint(353, 0), QPoint(0, 71), QPoint(353, 71)})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << ',' << corner.y();
        form.hide();
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
