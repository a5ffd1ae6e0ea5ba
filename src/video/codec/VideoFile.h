#pragma once
// A recording read back (the Matroska files the Recorder writes, or any
// file FFmpeg reads with one H.264 stream): its tags, the time of every
// picture, and any picture decoded on request. Seeking goes to the nearest
// key picture at or before the one asked for and decodes forward from
// there; a request a little after the picture decoded last decodes on from
// it without seeking, so a cursor dragged forward costs a few pictures per
// step.
//
// Not thread-safe: one thread at a time (the review's loading thread opens
// it, its pictures' thread decodes).

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <limits>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace video {

// What a recording says of itself.
struct FileInfo {
    QList<qint64> timesMs;     // each picture's time, ms from the file's start, rising
    QList<qsizetype> keys;     // the indices of its key pictures, rising
    QSize size;                // the pictures' size
    QString flightLog;         // the flight log it names (kFlightLogTag); empty: none
    // Where its first picture stands on that flight's clock (s since
    // Connect; kFlightStartTag); NaN when it does not say.
    double flightStartS = std::numeric_limits<double>::quiet_NaN();
    QDateTime createdUtc;      // its date tag (creation_time); invalid when none
};

class VideoFile {
public:
    VideoFile() = default;
    ~VideoFile();
    VideoFile(const VideoFile &) = delete;
    VideoFile &operator=(const VideoFile &) = delete;

    // Opens the file, reads its tags and the time of each picture (the
    // whole file is read once), and makes a decoder for it. False, with
    // the reason, when it holds no H.264 video that FFmpeg can read.
    bool open(const QString &path, QString *reason);
    const FileInfo &info() const { return mInfo; }
    // Only the tags of a file (its header is read, nothing else): to find
    // the recordings of a flight among many quickly. timesMs, keys and size
    // stay empty; false when FFmpeg cannot read the file.
    static bool readTags(const QString &path, FileInfo *info);
    QString path() const { return mPath; }

    // The picture at index (of info().timesMs) in 32-bit RGB, as large as
    // fits into `box` at its own shape (its own size for an empty box);
    // null when it cannot be decoded.
    QImage picture(qsizetype index, QSize box = {});
    // Pictures decoded since opening, seeks made: what a request cost.
    qint64 decodedPictures() const { return mDecoded; }
    qint64 seeks() const { return mSeeks; }

private:
    bool scan(QString *reason);
    bool seekTo(qsizetype key);
    // Decodes the next picture of the file; its index, or -1 at the end or
    // on an error.
    qsizetype decodeNext();
    qsizetype indexOf(qint64 pts) const;
    QImage convert(QSize box);
    void close();

    QString mPath;
    FileInfo mInfo;
    QList<qint64> mPts;          // each picture's pts in the stream's time base
    AVFormatContext *mFormat = nullptr;
    AVCodecContext *mCodec = nullptr;
    AVPacket *mPacket = nullptr;
    AVFrame *mFrame = nullptr;
    SwsContext *mScaler = nullptr;
    int mStream = -1;
    qsizetype mDecodedIndex = -1;   // the picture in mFrame; -1: none
    qint64 mDecoded = 0;
    qint64 mSeeks = 0;
};

} // namespace video
