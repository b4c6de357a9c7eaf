#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The book window's one scale: the book area (frame, spread, covers, page-turn frames, hot
// spots and their outlines, the bookmark) is laid out for a 1280 x 800 screen and drawn s times
// that size on a larger one. Layout coordinates are the pixels of the original layout; drawn
// coordinates are the screen's.
namespace tv::book {

class BookScale
{
public:
    // The layout as made: s = 1.
    BookScale() = default;

    // The largest s, in steps of 1/16 and never below 1, at which the book fits a window of
    // size with a toolbar strip toolbarHeight pixels tall across its top, keeping the original
    // layout's margins: the frame's 305 pixels beside it, and the board (the frame below its
    // bookmark) between the toolbar and 32 pixels above the bottom. A 1280 x 800 window, or a
    // smaller one, gets s = 1.
    static BookScale toFit(QSize window, int toolbarHeight);

    double factor() const { return m_sixteenths / double(kSteps); }
    bool isOne() const { return m_sixteenths == kSteps; }

    // Layout lengths, points, sizes and rectangles as drawn: each coordinate times s, rounded
    // to the nearest pixel (ties to even). A rectangle's edges are mapped, not its size, so
    // rectangles that meet in the layout meet when drawn.
    int length(int layout) const;
    QPoint point(QPoint layout) const;
    QSize size(QSize layout) const;
    QRect rect(const QRect &layout) const;
    // The layout point under the drawn pixel drawn: the one whose drawn run holds it.
    int toLayout(int drawn) const;
    QPoint toLayout(QPoint drawn) const;

    // The book area's top in a window height pixels tall: 80 pixels above the window as made;
    // scaled up, high enough for the frame's bottom to keep 32 pixels above the window's
    // bottom (the bookmark's top then lies under the toolbar, as the frame's top always does).
    int areaTop(int height) const;

    friend bool operator==(const BookScale &, const BookScale &) = default;

private:
    static constexpr int kSteps = 16;
    explicit BookScale(int sixteenths) : m_sixteenths(sixteenths) {}

    int m_sixteenths = kSteps;
};

} // namespace tv::book
