#pragma once

#include "swf/swf_reader.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPoint>

namespace tv::swf {

class ActionWriter;

// Writes an uncompressed SWF movie tag by tag; the frame count and length are filled in by
// finish(). Coordinates are in twips (20 per pixel).
class SwfWriter
{
public:
    static constexpr int kTwipsPerPixel = 20;

    SwfWriter(quint8 version, int widthPixels, int heightPixels, double frameRate);

    void addTag(quint16 code, QByteArrayView body);
    void fileAttributes(bool actionScript3);
    void setBackgroundColor(QColor color);
    // A filled polygon (points in twips, clockwise on screen) as shape id.
    void defineShape(quint16 id, const QList<QPoint> &points, QColor color);
    // Puts shape id at depth, moved by offset (twips).
    void placeObject(quint16 depth, quint16 id, QPoint offset);
    // Moves what is at depth to offset.
    void moveObject(quint16 depth, QPoint offset);
    void doAction(const ActionWriter &actions);
    void showFrame();

    // The whole movie, ended by the End tag.
    QByteArray finish() const;
    // The size of finish() as the movie stands, without making it.
    qsizetype size() const;

private:
    QByteArray header() const; // up to the first tag, with the file length still 0

    quint8 m_version;
    int m_width;
    int m_height;
    double m_frameRate;
    int m_frames = 0;
    QByteArray m_tags;
};

// The movie in the given compression (data is an uncompressed "FWS" movie).
QByteArray compressMovie(const QByteArray &data, Compression compression);

// Appends value as two bytes, little-endian, as SWF stores its 16-bit numbers.
void appendU16(QByteArray &out, quint16 value);

// One tag: its record header and body.
QByteArray tagBytes(quint16 code, QByteArrayView body);

} // namespace tv::swf
