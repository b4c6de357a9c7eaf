/*
 * Draws anti-aliased ellipse outlines into a 32-bit buffer copied from a QImage. DIB copies the
 * overlapping part of the surface in and opens the buffer, CircleDIB samples a quarter outline and
 * mirrors each point into four quadrants, and Array2Pic copies the buffer back and closes it. Each
 * sample is spread over four pixels by bilinear coverage and blended with paint, keeping the top
 * byte.
 */
#include "controls/line_gs.h"

#include "controls/rounding.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

namespace tv::controls {

namespace {

// Angle steps along a quarter outline for Thickness 1 and for any other thickness
// (0.17 pi and 0.34 pi, divided by the larger radius).
constexpr float kFineStep = 0.5340707f;
// Twice kFineStep, so outlines of any thickness other than 1 get half as many samples.
constexpr float kCoarseStep = 1.0681413f;
constexpr float kQuarterTurn = 1.570796f;
// Moves sample points off exact pixel boundaries.
constexpr float kNudge = 0.001f;
// A coverage from here on takes the colour exactly instead of mixing.
constexpr int kOpaqueCoverage = 253;

// Scales a radius by a cosine or sine; radius 5 at factor 1.0 gives 5.001 instead of exactly 5.
float offsetFromCentre(int radius, double angleFactor)
{
    float offset = static_cast<float>(radius * angleFactor);
    if (offset == std::floor(offset))
        offset += kNudge;
    return offset;
}

} // namespace

QString LineGS::notOpenMessage()
{
    return QStringLiteral("You must create a DIB array\r\nbefore calling CircleDIB.");
}

void LineGS::DIB(QImage *surface, int W1, int H1)
{
    m_surface = surface;
    // Negative sizes count as 0, which leaves an empty buffer on which every paint is clipped
    // away.
    m_width = std::max(W1, 0);
    m_height = std::max(H1, 0);
    m_pixels.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0);
    if (m_surface && !m_surface->isNull()) {
        // Any other format is converted first, so each scanline can be read as one quint32 per
        // pixel.
        if (m_surface->format() != QImage::Format_RGB32
            && m_surface->format() != QImage::Format_ARGB32)
            *m_surface = m_surface->convertToFormat(QImage::Format_RGB32);
        // Only the overlap of buffer and surface is copied; the rest of the buffer keeps its 0.
        const int columns = std::min(m_width, m_surface->width());
        const int rows = std::min(m_height, m_surface->height());
        for (int y = 0; y < rows; ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(m_surface->constScanLine(y));
            std::copy(line, line + columns, m_pixels.begin() + y * m_width);
        }
    }
    // The buffer opens even with a null surface, so drawing works but nothing is ever written
    // back.
    m_open = true;
}

void LineGS::Array2Pic()
{
    if (!m_open)
        return;
    if (m_surface && !m_surface->isNull()) {
        // Copies back just the overlap, the same region DIB read.
        const int columns = std::min(m_width, m_surface->width());
        const int rows = std::min(m_height, m_surface->height());
        for (int y = 0; y < rows; ++y) {
            const auto from = m_pixels.begin() + y * m_width;
            std::copy(from, from + columns, reinterpret_cast<quint32 *>(m_surface->scanLine(y)));
        }
    }
    m_open = false;
}

void LineGS::SetRGBComponents(OleColor Color)
{
    // m_color keeps the resolved colour, and m_rgb drops the top byte so paint can reuse it.
    const QColor color = resolveColor(Color).value_or(QColor(Qt::black));
    m_color = toOleColor(color);
    m_rgb = color.rgb() & 0xFFFFFFu;
}

void LineGS::CircleDIB(int x1, int y1, int RadiusX, int RadiusY, OleColor Color, int Thickness)
{
    if (!m_open) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        notOpenMessage(), QMessageBox::Ok);
        box.exec();
        return;
    }
    SetRGBComponents(Color);

    const float k = Thickness == 1 ? kFineStep : kCoarseStep;
    // The larger radius sets the angle step, keeping samples about k pixels apart along the longer
    // axis.
    const int radius = std::max(RadiusX, RadiusY);
    // The step stays positive for any radius, so the loop always ends; radius 0 uses k itself.
    const float step = radius > 0 ? k / static_cast<float>(radius)
                     : radius == 0 ? k
                                   : -k / static_cast<float>(radius);
    const float centreX = static_cast<float>(x1);
    const float centreY = static_cast<float>(y1);
    // For radius 10 and Thickness 1 the step is about 0.0534, giving roughly 30 samples per
    // quarter.
    for (float t = 0; t <= kQuarterTurn; t += step) {
        const float dx = offsetFromCentre(RadiusX, std::cos(static_cast<double>(t)));
        const float dy = offsetFromCentre(RadiusY, std::sin(static_cast<double>(t)));
        splat(centreX + dx, centreY - dy);
        splat(centreX + dx, centreY + dy);
        splat(centreX - dx, centreY + dy);
        splat(centreX - dx, centreY - dy);
    }
}

// Spreads one sample point over its four neighbouring pixels by bilinear coverage.
void LineGS::splat(float x, float y)
{
    // For (3.25, 7.5) the weights are 96 and 32 on the upper row and 96 and 32 on the lower,
    // summing about 255.
    const float left = std::floor(x);
    const float top = std::floor(y);
    const float fx = x - left;
    const float fy = y - top;
    const float u = 255.0f * (1.0f - fx);
    const int x0 = static_cast<int>(left);
    const int y0 = static_cast<int>(top);
    const auto coverage = [](float value) { return static_cast<int>(roundHalfEven(value)); };
    paintPixel(x0, y0, coverage((1.0f - fy) * u));
    paintPixel(x0 + 1, y0, coverage((1.0f - fy) * (255.0f - u)));
    paintPixel(x0, y0 + 1, coverage(fy * u));
    paintPixel(x0 + 1, y0 + 1, coverage(fy * (255.0f - u)));
}

quint32 LineGS::paint(quint32 pixel, quint32 rgb, int coverage)
{
    // The top byte of the pixel passes through unchanged in both branches.
    const quint32 reserved = pixel & 0xFF000000u;
    // Dividing by 256 keeps any blend below the full colour, so near-full coverage is taken as
    // exact instead.
    if (coverage >= kOpaqueCoverage)
        return reserved | (rgb & 0xFFFFFFu);
    const auto mix = [coverage, pixel, rgb](int shift) {
        const quint32 old = (pixel >> shift) & 0xFF;
        const quint32 fresh = (rgb >> shift) & 0xFF;
        // Coverage 128 of 255 over 0 gives 32640 / 256, which truncates to 127.
        return (old * static_cast<quint32>(255 - coverage) + static_cast<quint32>(coverage) * fresh)
                   / 256u
            << shift;
    };
    return reserved | mix(16) | mix(8) | mix(0);
}

void LineGS::paintPixel(int x, int y, int coverage)
{
    // Samples beyond the buffer's edges are dropped silently, so outlines may run off the surface.
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
        return;
    quint32 &pixel = m_pixels[static_cast<size_t>(x + y * m_width)];
    pixel = paint(pixel, m_rgb, coverage);
}

} // namespace tv::controls
