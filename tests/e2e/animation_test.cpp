// An animation: from the catalog an animation column opens, its movie plays (the picture
// changes from one moment to the next), the next button goes to the column's following movie,
// and the window closes back to the catalog.
#include "tests/e2e/product_fixture.h"

namespace tv::test::e2e {
namespace {

using Animation = ProductTest;

// The demo column's movies, as the data folder serves them, each with the colour of a shape
// of its own that the other does not have: the first one's square, the second one's disc.
constexpr auto kFirstMovie = "/download/res/swf/demo_red.swf";
constexpr QRgb kFirstMovieColour = qRgb(0xe5, 0x39, 0x35);
constexpr auto kSecondMovie = "/download/res/swf/demo_green.swf";
constexpr QRgb kSecondMovieColour = qRgb(0xfb, 0x8c, 0x00);

// Whether the screen shows the movie with a shape of colour and not the one with other. A
// shape covers about 2% of the movie area; the window's buttons hold a few pixels of red.
bool showsMovie(QRgb colour, QRgb other)
{
    const QImage screen = grabScreen();
    return colourShare(screen, kMovieArea, colour) > 0.01
        && colourShare(screen, kMovieArea, other) < 0.002;
}

TEST_F(Animation, AColumnPlaysGoesToTheNextMovieAndClosesBackToTheCatalog)
{
    ASSERT_NO_FATAL_FAILURE(prepareProduct());
    startLauncher();
    ASSERT_NO_FATAL_FAILURE(logInAsDemoUser());

    // The column's first movie opens full-screen and plays.
    ASSERT_TRUE(click(animationLink(1)));
    ASSERT_TRUE(waitUntil([&] { return !requestsTo(kFirstMovie).isEmpty(); }, 20000))
        << "the movie was not fetched";
    ASSERT_TRUE(waitUntil([&] { return !isCatalogOnScreen(grabScreen()); }, 20000))
        << "the animation window did not show";
    // The window shows before its movie has loaded.
    ASSERT_TRUE(waitUntil([] { return showsMovie(kFirstMovieColour, kSecondMovieColour); }, 20000))
        << "the movie did not show";
    const QImage first = screenshot("movie-1-a");
    EXPECT_TRUE(waitUntil(
        [&] { return differingShare(first, grabScreen(), kMovieArea) > 0.01; }, 10000))
        << "the movie's picture does not change";
    screenshot("movie-1-b");

    // Next: the column's following movie.
    ASSERT_TRUE(click(kMovieNext));
    EXPECT_TRUE(waitUntil([&] { return !requestsTo(kSecondMovie).isEmpty(); }, 20000))
        << "the next movie was not fetched";
    // Its request comes well before it is downloaded, decoded and playing.
    EXPECT_TRUE(waitUntil([] { return showsMovie(kSecondMovieColour, kFirstMovieColour); }, 20000))
        << "the next movie did not show";
    const QImage second = screenshot("movie-2");
    EXPECT_GT(differingShare(first, second, kMovieArea), 0.05);

    // The window closes back to the catalog.
    ASSERT_TRUE(click(kMovieClose));
    EXPECT_TRUE(waitForCatalogPage(15000)) << "the catalog did not come back";
    screenshot("closed");
}

} // namespace
} // namespace tv::test::e2e
