#pragma once

#include "player/book/spread_size.h"

#include <QImage>
#include <QRect>

#include <vector>

// The drawing of the book window's page spread and of the page-turn animation: stretch copies
// into the off-screen image of the book area, one pixel column at a time for the turning
// sheet.
namespace tv::book {

inline constexpr int kPageLeft = 20;    // where the spread is drawn inside the book area

// The spread's place in the book area as made: kPageLeft, y0, W x H.
inline QRect spreadAt(int y0)
{
    return {kPageLeft, y0, kPageWidth, kPageHeight};
}

// Rounds to the nearest whole number, ties to even.
int roundEven(double value);

// 5 / 6 of the page width, rounded: the turning sheet rises by up to this minus H.
int liftBase(int pageWidth = kPageWidth);

// Copies the rectangle from of source into the rectangle to of target, stretched by taking
// the nearest source pixel (no blending: pixels are dropped or repeated). Both rectangles
// must have a positive size. Only the part of to inside clip (all of target when clip is
// null) is written, with the pixels the whole copy would put there. A source coordinate
// outside source reads its nearest edge pixel. A null source draws nothing.
void stretchCopy(QImage &target, const QRect &to, const QImage &source, const QRect &from,
                 const QRect &clip = {});

// The values of one frame of a turn at sheet position x (the distance of the sheet's outer
// edge from the left of the page area), with the spread's top at y0.
struct FrameValues
{
    int h = 0;        // lift of the sheet's outer edge
    int outX = 0;
    int outY = 0;
    int OutWidth = 0; // negative while the sheet lies over the right half
    int outStartHeight = 0;
    int outEndHeight = 0;
    int outYOff = 0;
};
FrameValues frameValues(int x, int y0);
// The same for a spread drawn at page (its size W x H, its left edge the page area's left).
FrameValues frameValues(int x, const QRect &page);

// The sheet of one frame, planned column by column before anything is drawn.
class Sheet
{
public:
    // For i between 0 and OutWidth, source column xs of inDC (its right half when Reverse is
    // set, else its left half) stretched into the column at outX + i, raised along the line
    // from outY + outYOff at the spine to outY at the outer edge and bowed up to
    // outEndHeight / 20 in the middle. Columns outside outDC's width are left out.
    Sheet(const QImage &outDC, int outX, int outY, int OutWidth, int outStartHeight,
          int outEndHeight, int outYOff, const QImage &inDC, int inWidth, int inHeight,
          bool Reverse);

    // The rectangle of outDC the sheet covers; null when it draws nothing.
    QRect bounds() const { return m_bounds; }
    void draw(QImage &outDC) const;

private:
    struct Column
    {
        int x;
        int top;
        int height;
        int source;
    };
    std::vector<Column> m_columns;
    QRect m_bounds;
    QImage m_in;
    int m_inHeight = 0;
};

// Draws the sheet into outDC column by column (see Sheet).
void FlipSBlt(QImage &outDC, int outX, int outY, int OutWidth, int outStartHeight,
              int outEndHeight, int outYOff, const QImage &inDC, int inWidth, int inHeight,
              bool Reverse);

// What drawing a frame changed on the surface, and where its sheet lies.
struct FrameDamage
{
    QRect changed;
    QRect sheet;
};

// One whole frame of a turn at sheet position x: the book area cleared to its background,
// the left half of pic1 and the right half of Pic2 in place, and the sheet cut from pic1
// (Reverse set) or Pic2 over them. previousSheet is the sheet of the frame the surface shows,
// drawn from the same pictures at the same y0: only what lies under it or under the new sheet
// can differ, and only that is redrawn. Null redraws the whole surface.
FrameDamage drawTurnFrame(QImage &surface, const QImage &background, const QImage &pic1,
                          const QImage &Pic2, int x, int y0, bool Reverse,
                          const QRect &previousSheet = {});
// The same for a spread drawn at page (the book area scaled: page is spreadAt(y0) times s).
FrameDamage drawTurnFrame(QImage &surface, const QImage &background, const QImage &pic1,
                          const QImage &Pic2, int x, const QRect &page, bool Reverse,
                          const QRect &previousSheet = {});

// The book area cleared to its background with the whole of picture stretched over the page
// opening at 20, y0.
void drawSpread(QImage &surface, const QImage &background, const QImage &picture, int y0);
// The same over the page opening at page.
void drawSpread(QImage &surface, const QImage &background, const QImage &picture,
                const QRect &page);

} // namespace tv::book
