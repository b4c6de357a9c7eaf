#pragma once

#include <QByteArray>
#include <QColor>

// Short ActionScript 2 movies of our own for the demo library, the tests and the benchmark:
// coloured shapes moving across the stage, an exact number of frames.
namespace tv::swf {

struct DemoMovieOptions
{
    int frames = 60;
    double frameRate = 12;
    int width = 640; // pixels
    int height = 480;
    QColor background = QColor(0xff, 0xf4, 0xd6);
    // Shapes in a different order and colour per variant (0, 1, 2, ...).
    int variant = 0;
    // A sound track: an MP3 file's bytes (MPEG 1 or 2, layer III), streamed with the frames.
    QByteArray mp3;
    // Pads the movie with shape definitions until it has at least this many bytes.
    qsizetype minimumSize = 0;
};

// An uncompressed movie ("FWS", SWF 8).
QByteArray demoMovie(const DemoMovieOptions &options);

} // namespace tv::swf
