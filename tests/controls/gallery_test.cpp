#include "tests/support/support.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

// The gallery starts, shows its window and saves a picture of it for people to look at.
TEST(ControlsGallery, SavesAPictureOfEveryControl)
{
    QDir().mkpath(tv::test::artifactsDir() + "/controls");
    const QString picture = tv::test::artifactsDir() + "/controls/gallery.png";
    QFile::remove(picture);
    QProcess gallery;
    gallery.start(tv::test::binDir() + "/toviread-controls-gallery", {"--screenshot", picture});
    ASSERT_TRUE(gallery.waitForFinished(60000)) << qPrintable(gallery.errorString());
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gallery.exitCode(), 0) << gallery.readAllStandardError().toStdString();
    const QImage shown(picture);
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(shown.width(), 1000);
}
