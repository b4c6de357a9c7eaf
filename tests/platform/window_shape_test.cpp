/*
 * Checks the conversion from twips to pixels and the rounded window shapes: a region whose corners
 * are cut by ellipses, and the same region set as a widget's mask.
 */
#include "platform/twips.h"
#include "platform/window_shape.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowShape, TwipsToPixels)
{
    // The results fit 15 twips per pixel, rounded to nearest, negatives included. 7/15 ≈ 0.47
    // gives 0, 8/15 ≈ 0.53 gives 1, -50/15 ≈ -3.33 gives -3, and 4455/15 = 297.
    const std::pair<int, int> cases[] = {{4455, 297}, {3555, 237}, {15, 1}, {7, 0}, {8, 1},
                                         {0, 0},      {-30, -2},   {-50, -3}, {225, 15}};
    for (const auto &[twips, pixels] : cases)
        EXPECT_EQ(tv::twipsToPixels(twips), pixels) << twips;
}

TEST(WindowShape, RoundedRegionOfTheLoginWindow)
{
    const QRegion region = tv::roundedRegion(QSize(297, 237), 10, 10);
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 297, 237));
    // The very corners are cut away, the middle of every edge and the centre stay.
    for (const QPoint corner : {QPoint(0, 0), QPoint(296, 0), QPoint(0, 236), QPoint(296, 236)})
        EXPECT_FALSE(region.contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(148, 0), QPoint(0, 118), QPoint(296, 118), QPoint(148, 236),
                                QPoint(148, 118), QPoint(5, 5)})
        EXPECT_TRUE(region.contains(inside)) << inside.x() << "," << inside.y();
}

TEST(WindowShape, RoundWindowSetsTheMaskAndZeroEllipsesKeepTheRectangle)
{
    QWidget window;
    window.resize(120, 80);
    tv::roundWindow(&window, 10, 10);
    EXPECT_EQ(window.mask().boundingRect(), QRect(0, 0, 120, 80));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    // With zero ellipse sizes the region is the plain rectangle.
    EXPECT_EQ(tv::roundedRegion(QSize(120, 80), 0, 0), QRegion(0, 0, 120, 80));
}

} // namespace
