// The book window's picture loading: a scratch file rewritten with another page must never
// give the picture loaded before from it; a picture fitted to a larger spread is scaled once,
// smoothly.
#include "player/book/picture_loader.h"

#include "tests/player/book/book_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tv::book {
namespace {

QByteArray pictureOf(QRgb colour)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    return test::png(image);
}

TEST(PictureLoader, EachLoadShowsWhatTheFileHoldsThen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("1.gif");
    const QRgb red = qRgb(200, 0, 0), green = qRgb(0, 200, 0);
    // What the file holds before each load (empty: removed), and the colour expected (0: none).
    struct Step { const char *name; QByteArray bytes; bool present; QRgb expected; };
    const Step steps[] = {
        {"a page", pictureOf(red), true, red},
        {"the same page decoded again", pictureOf(red), true, red},
        {"another page in the same file", pictureOf(green), true, green},
        {"the first page again", pictureOf(red), true, red},
        {"no file", {}, false, 0},
        {"a file that is no picture", "GIF89a cut short", true, 0},
        {"a page after the failures", pictureOf(red), true, red},
    };
    PictureLoader loader;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QFile::remove(path);
        if (step.present) {
            ASSERT_TRUE(test::writeBytes(path, step.bytes));
        }
        const QImage picture = loader.load(path);
        if (!step.expected) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(picture.size(), QSize(8, 4));
        EXPECT_EQ(picture.pixel(3, 2), step.expected);
    }
}

// Fitted to a spread twice its size: the same bytes loaded again give the very picture kept
// (no second scaling); the edge between two colours is blended, not a step; another size
// fits anew; no size keeps the picture as it is.
TEST(PictureLoader, FittedToTheSpreadOncePerPageWithSmoothFiltering)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("1.gif");
    QImage halves(8, 4, QImage::Format_RGB32);
    halves.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x)
            halves.setPixel(x, y, qRgb(240, 240, 240));
    }
    ASSERT_TRUE(test::writeBytes(path, test::png(halves)));
    PictureLoader loader;
    const QSize spread(16, 8);
    const QImage first = loader.load(path, spread);
    ASSERT_EQ(first.size(), spread);
    EXPECT_EQ(first.format(), QImage::Format_RGB32);
    EXPECT_EQ(loader.load(path, spread).cacheKey(), first.cacheKey());
    const int edge = qRed(first.pixel(7, 4));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 240);
    EXPECT_EQ(loader.load(path, QSize(24, 12)).size(), QSize(24, 12));
    EXPECT_EQ(loader.load(path).size(), QSize(8, 4));
    EXPECT_EQ(fitted(halves, QSize(8, 4)).cacheKey(), halves.cacheKey());
}

} // namespace
} // namespace tv::book
