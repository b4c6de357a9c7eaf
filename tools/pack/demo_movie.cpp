/*
 * Builds a short SWF movie with SwfWriter: three shape definitions, optional padding shapes, an
 * optional MP3 stream, then frame after frame moving the three shapes across the stage. Tags are
 * written in the order of the calls, so shapes are defined before the frames that place them, and
 * the sound stream head comes before any stream block.
 */
#include "tools/pack/demo_movie.h"

#include "swf/mp3_frames.h"
#include "swf/swf_writer.h"

#include <QList>
#include <QPoint>
#include <QRandomGenerator>

#include <array>
#include <cmath>

namespace tv::swf {

namespace {

constexpr int kTwips = SwfWriter::kTwipsPerPixel;

QList<QPoint> square(int size)
{
    // Points are in twips, relative to the top left corner of a size by size box.
    const int s = size * kTwips;
    return {{0, 0}, {s, 0}, {s, s}, {0, s}};
}

QList<QPoint> triangle(int size)
{
    const int s = size * kTwips;
    return {{s / 2, 0}, {s, s}, {0, s}};
}

// A regular polygon with the given number of corners, inscribed in the size box, standing in for a
// circle.
QList<QPoint> disc(int size, int corners = 24)
{
    const double r = size * kTwips / 2.0;
    QList<QPoint> points;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * i / corners;
        points << QPoint(int(std::lround(r + r * std::cos(a))), int(std::lround(r + r * std::sin(a))));
    }
    return points;
}

} // namespace

QByteArray demoMovie(const DemoMovieOptions &options)
{
    const int frames = std::max(1, options.frames);
    SwfWriter movie(8, options.width, options.height, options.frameRate);
    movie.fileAttributes(false);
    movie.setBackgroundColor(options.background);

    const std::array colours{QColor(0xe5, 0x39, 0x35), QColor(0x43, 0xa0, 0x47),
                             QColor(0x1e, 0x88, 0xe5), QColor(0xfb, 0x8c, 0x00)};
    // A fifth of the smaller side, at least 8 pixels: 640 by 480 gives 96.
    const int size = std::max(8, std::min(options.width, options.height) / 5);
    const std::array shapes{square(size), triangle(size), disc(size)};
    for (int i = 0; i < 3; ++i)
        movie.defineShape(quint16(i + 1), shapes[size_t(i)],
                          colours[size_t((i + options.variant) % int(colours.size()))]);

    // Padding: more shapes, defined but never shown, with repeatable noise for their corners.
    QRandomGenerator noise(quint32(0x5eed + options.variant));
    // Padding ids start at 100, clear of the three shape ids. Each round adds 2000 random corners,
    // and the noise is seeded from variant, so the same options give the same bytes. Ids stop
    // before 60000.
    quint16 padId = 100;
    while (options.minimumSize > 0 && movie.size() < options.minimumSize && padId < 60000) {
        QList<QPoint> points;
        for (int i = 0; i < 2000; ++i)
            points << QPoint(noise.bounded(options.width * kTwips), noise.bounded(options.height * kTwips));
        movie.defineShape(padId++, points, colours[0]);
    }

    // Sound: a stream head, then for each frame the MP3 frames that fall into it.
    const Mp3Stream sound = splitMp3(options.mp3);
    // When the MP3 does not split, the movie gets no sound tags.
    const bool withSound = sound.ok();
    if (withSound)
        movie.addTag(kSoundStreamHead2, soundStreamHead(sound, options.frameRate));

    // Three shapes crossing the stage along different rows, each at its own pace.
    const int travel = options.width - size;
    for (int f = 0; f < frames; ++f) {
        // t runs from 0 on the first frame to 1 on the last; a single frame stays at 0 instead of
        // dividing by zero.
        const double t = frames > 1 ? double(f) / (frames - 1) : 0.0;
        for (int i = 0; i < 3; ++i) {
            const int order = (i + options.variant) % 3;
            // The shape whose order is 1 runs from right to left; the others run left to right.
            const double progress = order == 1 ? 1.0 - t : t;
            const int x = int(std::lround(progress * travel)) * kTwips;
            // Rows at a quarter, a half and three quarters of the free height: 96, 192 and 288
            // pixels with the defaults.
            const int y = ((options.height - size) * (i + 1) / 4) * kTwips;
            // The first frame places each shape at a depth equal to its id; later frames only move
            // it.
            if (f == 0)
                movie.placeObject(quint16(i + 1), quint16(i + 1), {x, y});
            else
                movie.moveObject(quint16(i + 1), {x, y});
        }
        if (withSound) {
            const QByteArray block = soundStreamBlock(sound, f, options.frameRate);
            if (!block.isEmpty())
                movie.addTag(kSoundStreamBlock, block);
        }
        movie.showFrame();
    }
    return movie.finish();
}

} // namespace tv::swf
