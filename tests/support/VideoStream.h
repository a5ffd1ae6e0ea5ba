#pragma once
// A short H.264 stream for the video tests, made by ffmpeg as the drone
// would send it (960x720, 30 pictures a second, no B-frames, parameter
// sets before each key frame), and what ffprobe says of a video file.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QImage;
class QRect;

namespace videostream {

struct Made {
    QByteArray bytes;        // the Annex B byte stream; empty when ffmpeg failed
    QList<QByteArray> units; // the same cut into access units
    QString error;           // why it is empty
};

// `frames` pictures of ffmpeg's moving test pattern with a key frame every
// `keyInterval` pictures, made once per process for each set of values.
const Made &stream(int frames = 60, int keyInterval = 30);

// The number a picture of the simulator's stream shows in its band of
// cells (video/NumberBand.h), the picture drawn at `picture` in `image`;
// none when it cannot be read there.
std::optional<int> pictureNumber(const QImage &image, const QRect &picture);

// Whether ffmpeg and ffprobe are on PATH (the tests fail without them).
bool toolsFound();

struct Probe {
    bool read = false;     // ffprobe read the file and found a video stream
    QString codec;
    int width = 0;
    int height = 0;
    qint64 frames = -1;     // counted by decoding every frame
    double durationS = -1;  // the file's duration
    QString output;         // for messages
};

Probe probe(const QString &path);

// Each packet's time in the file, in seconds, in the file's order; empty
// when ffprobe cannot read it.
QList<double> packetTimes(const QString &path);

} // namespace videostream
