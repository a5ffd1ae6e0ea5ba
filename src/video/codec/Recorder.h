#pragma once
// The stream written as it comes, without re-encoding, into a Matroska
// file: it begins at the next key unit that carries the sequence and
// picture parameter sets, and each unit is stamped with its arrival time
// on a monotonic clock, so the file plays at the speed it was flown.
//
// Every unit is flushed to the file as its own cluster: a program killed
// mid-file, or a disk that fills up, leaves a file that plays up to the
// last unit written (Matroska needs no index at the end to be read). A
// write error ends the recording; the caller is told through error().
//
// Not thread-safe: one thread feeds it (StreamReceiver's).

#include "video/codec/Decoder.h"

#include <QString>

struct AVFormatContext;
struct AVPacket;

namespace video {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();   // stops a running recording properly
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Creates the file and waits for the next key unit; false (and why in
    // error()) when the file cannot be made. A running recording is
    // stopped first.
    bool start(const QString &path);
    // Writes a unit that arrived at arrivalUs (microseconds on a monotonic
    // clock); units before the first key unit are left out. False when a
    // write failed: the recording has then ended, with the file closed.
    bool add(const AccessUnit &unit, qint64 arrivalUs);
    // Ends the file properly (its length and index); nothing when idle.
    void stop();

    bool isRecording() const { return mContext != nullptr; }
    bool hasBegun() const { return mBegun; }       // the header and a key unit are written
    qint64 units() const { return mUnits; }        // units written to the current or last file
    qint64 durationUs() const { return mLastUs; }  // from its first unit to its last
    QString path() const { return mPath; }
    QString error() const { return mError; }

private:
    bool begin(const AccessUnit &unit);
    bool fail(const QString &what, int code);
    void closeFile(bool writeTrailer);

    AVFormatContext *mContext = nullptr;
    AVPacket *mPacket = nullptr;
    QString mPath;
    QString mError;
    bool mBegun = false;
    bool mCreated = false;   // the file was made by start()
    qint64 mFirstUs = 0;
    qint64 mLastUs = -1;   // the last unit's time in the file, in microseconds
    qint64 mUnits = 0;
};

} // namespace video
