#pragma once

#include <QByteArray>
#include <QList>

// MP3 data cut into its frames, as a SWF sound stream carries it: each movie frame holds the
// MP3 frames whose samples fall into it.
namespace tv::swf {

struct Mp3Stream
{
    int sampleRate = 0;     // 11025, 22050 or 44100 (the rates a SWF stream knows)
    bool stereo = false;
    int samplesPerFrame = 0; // per MP3 frame
    QList<QByteArray> frames;
    bool ok() const { return sampleRate > 0 && !frames.isEmpty(); }
};

// The MP3 frames of data (an ID3v2 tag in front is skipped). Data that is not MPEG layer III
// at a rate a SWF stream can carry gives an empty stream.
Mp3Stream splitMp3(const QByteArray &data);

// The SoundStreamHead2 body for the stream at frameRate movie frames per second.
QByteArray soundStreamHead(const Mp3Stream &stream, double frameRate);

// The SoundStreamBlock body of movie frame `frame`, or empty when no MP3 frame falls into it.
QByteArray soundStreamBlock(const Mp3Stream &stream, int frame, double frameRate);

} // namespace tv::swf
