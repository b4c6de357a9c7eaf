#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Our own reading of SWF movies: the file header (uncompressed, zlib or LZMA) with the frame
// count and rate, and the movie's uncompressed bytes, so the player knows a movie's length
// before it plays and can add an action to its first frame.
namespace tv::swf {

enum class Compression { None, Zlib, Lzma };

// The largest movie accepted, uncompressed; a header claiming more is refused.
inline constexpr qsizetype kMaxMovieBytes = qsizetype(256) << 20;

// Tag codes the player uses.
enum TagCode : quint16 {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kSetBackgroundColor = 9,
    kDoAction = 12,
    kPlaceObject2 = 26,
    kRemoveObject2 = 28,
    kDefineShape3 = 32,
    kSoundStreamHead2 = 45,
    kSoundStreamBlock = 19,
    kFileAttributes = 69,
};

struct Header
{
    Compression compression = Compression::None;
    quint8 version = 0;
    quint32 fileLength = 0; // uncompressed length, header included
    // The stage in twips.
    qint32 xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double frameRate = 0; // frames per second
    quint16 frameCount = 0;
};

struct Movie
{
    Header header;
    // The whole movie uncompressed, starting with "FWS" and its corrected length field.
    QByteArray data;
    // Offset of the first tag in data.
    qsizetype firstTag = 0;
    // ActionScript 3 movies (FileAttributes flag): their timeline cannot be driven by us.
    bool actionScript3 = false;
    // Offset in data of frame 1's ShowFrame tag (where an action added to frame 1 goes), or
    // the end of the readable tags when the movie has no ShowFrame.
    qsizetype firstShowFrame = 0;
};

// A movie, or why the bytes are not a movie we can play. Never throws, never reads past the
// input, never allocates more than kMaxMovieBytes for the movie.
struct ReadResult
{
    Movie movie;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

ReadResult readMovie(QByteArrayView bytes);
// Reads the file first; an unreadable or over-long file is an error like any other.
ReadResult readMovieFile(const QString &path);

// The signature of a compression: "FWS", "CWS" or "ZWS".
QByteArray signature(Compression compression);

} // namespace tv::swf
