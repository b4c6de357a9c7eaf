// The book window's scale: the factor each screen gets, the book fitting that screen, the
// mapping of layout rectangles and points, hot spots answering where they are drawn, and the
// window laid out, turning and reading at a scale above 1.
#include "controls/image_control.h"
#include "platform/media.h"
#include "platform/store.h"
#include "player/book/book_area.h"
#include "player/book/book_scale.h"
#include "player/book/page_template.h"
#include "player/book/page_turn.h"
#include "player/content/page_templates.h"
#include "tests/player/book/book_fixture.h"
#include "tests/support/support.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tv::test {
namespace {

using book::BookScale;

constexpr int kToolbar = 39;
const QRect kLayoutSpread{20, 252, 932, 579};

TEST(BookScale, EachScreenGetsTheLargestStepThatFits)
{
    struct Case { QSize screen; double s; int spreadWidth; };
    const Case cases[] = {
        {{1280, 800}, 1.0, 932},    {{1024, 768}, 1.0, 932},     {{800, 600}, 1.0, 932},
        {{1283, 800}, 1.0, 932},    {{1340, 800}, 1.0, 932},     {{1341, 800}, 1.0625, 991},
        {{1280, 1024}, 1.0, 932},   {{1366, 768}, 1.0625, 991},
        {{1440, 900}, 1.125, 1049}, {{1920, 1080}, 1.625, 1515}, {{1920, 1200}, 1.625, 1515},
        {{2560, 1440}, 2.1875, 2038}, {{3840, 2160}, 3.375, 3145},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        const BookScale scale = BookScale::toFit(c.screen, kToolbar);
        EXPECT_EQ(scale.factor(), c.s);
        EXPECT_EQ(scale.rect(kLayoutSpread).width(), c.spreadWidth);
        if (scale.isOne()) {
            EXPECT_EQ(scale.areaTop(c.screen.height()), -80);
            continue;
        }
        // The frame with the original margins beside it, its board below the toolbar, its
        // bottom 32 pixels above the screen's.
        const QSize frame = scale.size(book::BookArea::kFrameSize);
        const int top = scale.areaTop(c.screen.height());
        EXPECT_LE(frame.width() + 305, c.screen.width());
        EXPECT_GE(top + scale.length(230), kToolbar);
        EXPECT_LE(top + frame.height(), c.screen.height() - 32);
    }
    EXPECT_GE(BookScale::toFit({1920, 1080}, kToolbar).rect(kLayoutSpread).width(), 1400);
}

TEST(BookScale, RectanglesThatMeetStillMeetAndPointsMapBack)
{
    const BookScale scale = BookScale::toFit({1920, 1080}, kToolbar);
    const QRect left = scale.rect({20, 252, 466, 579});
    const QRect right = scale.rect({486, 252, 466, 579});
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(scale.rect(kLayoutSpread), left | right);
    for (const QPoint p : {QPoint(0, 0), QPoint(20, 252), QPoint(931, 578), QPoint(487, 3)})
        EXPECT_EQ(scale.toLayout(scale.point(p)), p) << p.x() << "," << p.y();
    const BookScale one;
    EXPECT_EQ(one.rect(kLayoutSpread), kLayoutSpread);
    EXPECT_EQ(one.toLayout({123, 456}), QPoint(123, 456));
}

// Every hot spot of every template answers at every point where it is drawn, and that point
// maps back into its rectangle of the template's table.
TEST(BookScale, EveryHotSpotAnswersWhereItIsDrawn)
{
    MediaPlayer player;
    for (const QSize screen : {QSize(1280, 800), QSize(1920, 1080), QSize(2560, 1440)}) {
        const BookScale scale = BookScale::toFit(screen, kToolbar);
        for (int n = 1; n <= 9; ++n) {
            book::PageTemplate page(n, player, nullptr);
            page.setAttribute(Qt::WA_DontShowOnScreen);
            page.setScale(scale);
            page.resize(scale.size(book::kTemplateSize));
            page.show();
            const QList<templates::HotSpot> spots = templates::hotSpots(n);
            for (int i = 0; i < spots.size(); ++i) {
                SCOPED_TRACE(testing::Message() << screen.width() << " template " << n
                                                << " spot " << i);
                const QRect drawn = scale.rect(spots[i].label);
                EXPECT_EQ(page.Label1(i)->geometry(), drawn);
                EXPECT_EQ(page.shape(i)->geometry(), scale.rect(spots[i].shape));
                for (const QPoint p : {drawn.center(), drawn.topLeft(), drawn.bottomRight(),
                                       drawn.topRight(), drawn.bottomLeft()}) {
                    EXPECT_EQ(page.childAt(p), page.Label1(i));
                    EXPECT_TRUE(spots[i].label.contains(scale.toLayout(p)));
                }
            }
            // The strips reach over the template's whole height, at their places times s.
            EXPECT_EQ(page.Image1()->geometry(),
                      QRect(scale.length(902), 0, scale.rect({902, 0, 25, 0}).width(),
                            page.height()));
            EXPECT_EQ(page.Image2()->geometry().width(), scale.length(30));
        }
    }
}

// The turn keeps its shape s times larger: the lift and the sheet's width at each of the
// frames of the original turn.
TEST(BookScale, TurnFramesKeepTheirShape)
{
    const BookScale scale = BookScale::toFit({1920, 1080}, kToolbar);
    const QRect page = scale.rect(kLayoutSpread);
    for (int x = 932; x >= 19; x -= 40) {
        SCOPED_TRACE(x);
        const book::FrameValues made = book::frameValues(x, 252);
        const book::FrameValues drawn = book::frameValues(scale.length(x), page);
        EXPECT_NEAR(drawn.h, made.h * scale.factor(), 2.0);
        EXPECT_NEAR(drawn.OutWidth, made.OutWidth * scale.factor(), 2.0);
        EXPECT_EQ(drawn.outX, page.left() + scale.length(x));
        EXPECT_EQ(drawn.outStartHeight, page.height());
    }
}

// The window on a 1920 x 1080 screen: the book area, spread, borders and template s times
// larger, pictures fitted to the spread, a hot spot clicked where it is drawn read aloud, and
// the turn's frames as many as at s = 1.
TEST(BookWindowScaled, FillsAWideScreenTurnsAndReads)
{
    BookFixture book(kThreePageBook);
    frmPlay &w = book.open();
    w.resize(1920, 1080);
    QCoreApplication::processEvents();
    const BookScale scale = w.scale();
    ASSERT_EQ(scale.factor(), 1.625);
    EXPECT_EQ(w.Picture2()->size(), scale.size(book::BookArea::kFrameSize));
    EXPECT_EQ(w.spread(), scale.rect(kLayoutSpread));
    EXPECT_GE(w.spread().width(), 1400);
    EXPECT_EQ(w.Picture2()->pos(), QPoint(w.x0() + 1 - w.spread().left(), -330));
    const QRect onScreen = w.spread().translated(w.Picture2()->pos());
    EXPECT_EQ(onScreen.left(), (1920 - w.spread().width()) / 2 + 1);
    EXPECT_LE(onScreen.bottom(), 1080 - 32);
    EXPECT_EQ(w.picLeftBorder()->geometry(), scale.rect({0, 252, 21, 581}));
    // The front cover fills the opening, fitted to it.
    EXPECT_EQ(w.pic1().size(), w.spread().size());
    const QImage &surface = w.Picture2()->surface();
    EXPECT_EQ(surface.pixel(w.spread().topLeft() + QPoint(2, 2)), BookFixture::kFrontCover);
    EXPECT_EQ(surface.pixel(w.spread().bottomRight() - QPoint(2, 2)), BookFixture::kFrontCover);

    PaintCounter frames(w.Picture2());
    w.R2L();
    ASSERT_EQ(w.currentPage(), 1);
    EXPECT_GE(frames.count, 5);
    EXPECT_EQ(w.pic1().size(), w.spread().size());
    EXPECT_EQ(surface.pixel(w.spread().left() + scale.length(600), w.spread().top() + 20),
              kThreePageBook[0].colour);
    book::PageTemplate *page = w.sample(1);
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), QRect(onScreen.topLeft(), w.spread().size() - QSize(0, 1)));

    // A click where hot spot 2 is drawn lands on it and reads it.
    const QRect drawn = scale.rect(templates::hotSpots(1).at(2).label);
    const QPoint at = page->mapTo(&w, drawn.center());
    QWidget *hit = w.childAt(at);
    ASSERT_EQ(hit, page->Label1(2));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&w, at));
    EXPECT_EQ(w.WindowsMediaPlayer1()->url(), Store::current().scratch() + "/3.mp3");
    EXPECT_TRUE(page->shape(2)->isVisible());

    const QString dir = artifactsDir() + "/book";
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + "/content_page_1920x1080.png"));
}

} // namespace
} // namespace tv::test
