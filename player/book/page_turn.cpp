#include "player/book/page_turn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tv::book {

namespace {

// pi as the single-precision value the lift curve uses, and the bow's shorter pi.
constexpr double kLiftPi = 3.1415929794311523;
constexpr double kBowPi = 3.14159;

// The source index for target position i of count positions spread over a source run of
// length pixels from start: the first source pixel of the part that position covers, so a
// shrink keeps every other pixel and an enlargement repeats each one.
int nearestIndex(int i, int count, int start, int length, int limit)
{
    const qint64 offset = qint64(i) * length / count;
    return std::clamp(int(start + offset), 0, limit - 1);
}

// Restores the background inside region (all of the surface when null) but outside keep,
// which the caller is about to cover whole.
void clearAround(QImage &surface, const QImage &background, const QRect &keep,
                 const QRect &region = {})
{
    if (surface.size() != background.size() || surface.format() != background.format()) {
        surface = background.copy();
        return;
    }
    const QRect area = region.isNull() ? surface.rect() : region.intersected(surface.rect());
    const QRect inside = keep.intersected(area);
    const size_t pixel = sizeof(quint32);
    auto restore = [&](quint32 *out, const quint32 *in, int from, int to) {
        if (to > from)
            std::memcpy(out + from, in + from, size_t(to - from) * pixel);
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *out = reinterpret_cast<quint32 *>(surface.scanLine(y));
        const auto *in = reinterpret_cast<const quint32 *>(background.constScanLine(y));
        if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
            restore(out, in, area.left(), area.right() + 1);
            continue;
        }
        restore(out, in, area.left(), inside.left());
        restore(out, in, inside.right() + 1, area.right() + 1);
    }
}

} // namespace

int roundEven(double value)
{
    return static_cast<int>(std::lrint(value));
}

int liftBase(int pageWidth)
{
    return roundEven(5.0 / 6.0 * pageWidth);
}

void stretchCopy(QImage &target, const QRect &to, const QImage &source, const QRect &from,
                 const QRect &clip)
{
    if (source.isNull() || target.isNull() || to.width() <= 0 || to.height() <= 0
        || from.width() <= 0 || from.height() <= 0)
        return;
    Q_ASSERT(target.depth() == 32 && source.depth() == 32);
    const QRect clipped =
        to.intersected(clip.isNull() ? target.rect() : clip.intersected(target.rect()));
    if (clipped.isEmpty())
        return;

    std::vector<int> columns(size_t(clipped.width()));
    for (int x = clipped.left(); x <= clipped.right(); ++x)
        columns[size_t(x - clipped.left())] =
            nearestIndex(x - to.left(), to.width(), from.left(), from.width(), source.width());
    const bool straight = from.width() == to.width()
                          && from.left() + (clipped.left() - to.left()) >= 0
                          && from.left() + (clipped.right() - to.left()) < source.width();

    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        const int sy =
            nearestIndex(y - to.top(), to.height(), from.top(), from.height(), source.height());
        const auto *in = reinterpret_cast<const quint32 *>(source.constScanLine(sy));
        auto *out = reinterpret_cast<quint32 *>(target.scanLine(y)) + clipped.left();
        if (straight) {
            std::memcpy(out, in + columns.front(), size_t(clipped.width()) * sizeof(quint32));
        } else {
            for (size_t i = 0; i < columns.size(); ++i)
                out[i] = in[columns[i]];
        }
    }
}

FrameValues frameValues(int x, int y0)
{
    return frameValues(x, spreadAt(y0));
}

FrameValues frameValues(int x, const QRect &page)
{
    const int w = page.width();
    const int h = page.height();
    FrameValues v;
    v.h = roundEven((liftBase(w) - h) * std::sin(double(x) / w * kLiftPi));
    v.outX = page.left() + x;
    v.outY = page.top() - v.h;
    v.OutWidth = roundEven(w / 2.0 - x);
    v.outStartHeight = h;
    v.outEndHeight = h;
    v.outYOff = v.h;
    return v;
}

Sheet::Sheet(const QImage &outDC, int outX, int outY, int OutWidth, int outStartHeight,
             int outEndHeight, int outYOff, const QImage &inDC, int inWidth, int inHeight,
             bool Reverse)
    : m_in(inDC), m_inHeight(inHeight)
{
    if (OutWidth == 0 || inDC.isNull() || inHeight <= 0)
        return;
    m_columns.reserve(size_t(std::abs(OutWidth)) + 1);
    for (int i = std::min(0, OutWidth); i <= std::max(0, OutWidth); ++i) {
        // a runs from 0 at the sheet's outer edge to 1 at the spine, kept in single precision.
        const float a = float(i) / float(OutWidth);
        const int b = roundEven((outEndHeight - outStartHeight) * double(a));
        const int c = roundEven(outEndHeight / 20.0 * std::sin(double(a) * kBowPi));
        const int xs = Reverse ? roundEven((2.0 - double(a)) * inWidth)
                               : roundEven(double(a) * inWidth);
        const int top = roundEven(outY + outYOff * double(a) - c);
        const Column column{outX + i, top, outStartHeight + b, std::clamp(xs, 0, inDC.width() - 1)};
        if (column.height <= 0 || column.x < 0 || column.x >= outDC.width())
            continue;
        m_columns.push_back(column);
        m_bounds |= QRect(column.x, column.top, 1, column.height);
    }
    m_bounds &= outDC.rect();
}

void Sheet::draw(QImage &outDC) const
{
    // Each column is a one-pixel-wide stretch copy. The columns are copied row by row across
    // the sheet, which reads and writes the images along their lines instead of down them;
    // the result is the same, as no two columns share an x.
    const QRect area = m_bounds & outDC.rect();
    if (area.isEmpty() || m_columns.empty())
        return;
    const int sourceHeight = std::min(m_inHeight, m_in.height());
    const uchar *inBits = m_in.constBits();
    const qsizetype inStride = m_in.bytesPerLine();
    // The source line that row of a column height pixels tall is copied from.
    const auto sourceLine = [&](int row, int height) {
        const int sy = std::min(int(qint64(row) * m_inHeight / height), sourceHeight - 1);
        return reinterpret_cast<const quint32 *>(inBits + sy * inStride);
    };
    // The columns of a turn are all as tall as the page: their lines are worked out once.
    const int common = m_columns.front().height;
    std::vector<const quint32 *> lines(static_cast<size_t>(common));
    for (int row = 0; row < common; ++row)
        lines[size_t(row)] = sourceLine(row, common);

    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *out = reinterpret_cast<quint32 *>(outDC.scanLine(y));
        for (const Column &column : m_columns) {
            const int row = y - column.top;
            if (row < 0 || row >= column.height)
                continue;
            const quint32 *in =
                column.height == common ? lines[size_t(row)] : sourceLine(row, column.height);
            out[column.x] = in[column.source];
        }
    }
}

void FlipSBlt(QImage &outDC, int outX, int outY, int OutWidth, int outStartHeight,
              int outEndHeight, int outYOff, const QImage &inDC, int inWidth, int inHeight,
              bool Reverse)
{
    Sheet(outDC, outX, outY, OutWidth, outStartHeight, outEndHeight, outYOff, inDC, inWidth,
          inHeight, Reverse)
        .draw(outDC);
}

FrameDamage drawTurnFrame(QImage &surface, const QImage &background, const QImage &pic1,
                          const QImage &Pic2, int x, int y0, bool Reverse,
                          const QRect &previousSheet)
{
    return drawTurnFrame(surface, background, pic1, Pic2, x, spreadAt(y0), Reverse,
                         previousSheet);
}

FrameDamage drawTurnFrame(QImage &surface, const QImage &background, const QImage &pic1,
                          const QImage &Pic2, int x, const QRect &page, bool Reverse,
                          const QRect &previousSheet)
{
    if (surface.size() != background.size() || surface.format() != background.format())
        surface = background.copy();
    const FrameValues v = frameValues(x, page);
    const QImage &source = Reverse ? pic1 : Pic2;
    const Sheet sheet(surface, v.outX, v.outY, v.OutWidth, v.outStartHeight, v.outEndHeight,
                      v.outYOff, source, roundEven(source.width() / 2.0), source.height(),
                      Reverse);
    // Outside the old and the new sheet the frame before shows what this one would draw.
    const QRect changed = previousSheet.isNull()
                              ? surface.rect()
                              : (previousSheet | sheet.bounds()) & surface.rect();

    // The two halves cover the page opening whole when both pictures are there.
    const bool covered = !pic1.isNull() && !Pic2.isNull();
    const int half = roundEven(page.width() / 2.0);
    clearAround(surface, background,
                covered ? QRect(page.left(), page.top(), 2 * half, page.height()) : QRect(),
                changed);
    if (!pic1.isNull())
        stretchCopy(surface, QRect(page.left(), page.top(), half, page.height()), pic1,
                    QRect(0, 0, roundEven(pic1.width() / 2.0), pic1.height()), changed);
    if (!Pic2.isNull()) {
        const int sourceHalf = roundEven(Pic2.width() / 2.0);
        stretchCopy(surface,
                    QRect(roundEven(page.width() / 2.0 + page.left()), page.top(), half,
                          page.height()),
                    Pic2, QRect(sourceHalf, 0, sourceHalf, Pic2.height()), changed);
    }
    sheet.draw(surface);
    return {changed, sheet.bounds()};
}

void drawSpread(QImage &surface, const QImage &background, const QImage &picture, int y0)
{
    drawSpread(surface, background, picture, spreadAt(y0));
}

void drawSpread(QImage &surface, const QImage &background, const QImage &picture,
                const QRect &page)
{
    clearAround(surface, background, {});
    if (!picture.isNull())
        stretchCopy(surface, page, picture, picture.rect());
}

} // namespace tv::book
