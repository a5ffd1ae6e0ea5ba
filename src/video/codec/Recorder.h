#pragma once
// The stream written as it comes, without re-encoding, into a Matroska
// file: it begins at the next key unit that carries the sequence and
// picture parameter sets, and each unit is stamped with the arrival of its
// last datagram on a monotonic clock, so the file plays at the speed it
// was flown. Units come straight from the datagrams (PictureAssembler),
// never through the decoder: how fast pictures decode has no say in what
// is recorded.
//
// Every unit is flushed to the file as its own cluster: a program killed
// mid-file, or a disk that fills up, leaves a file that plays up to the
// last unit written (Matroska needs no index at the end to be read). A
// write error ends the recording, and so does an index that cannot be
// written at the end; the caller is told through error().
//
// Not thread-safe: one thread feeds it (StreamReceiver's).

#include "video/PictureAssembler.h"

#include <QString>

struct AVFormatContext;
struct AVPacket;

namespace video {

// What a recording says of the flight it belongs to, as Matroska tags in
// its header: the flight log's file name (kFlightLogTag) and where the
// recording's first picture stands on the flight's clock, in seconds since
// Connect with three decimals (kFlightStartTag), so that a review finds
// the recording and places it. The wall-clock time of the first picture
// goes into the usual date (creation_time) whether or not there is a
// flight.
inline constexpr char kFlightLogTag[] = "FLIGHT_LOG";
inline constexpr char kFlightStartTag[] = "FLIGHT_START_S";
struct RecordingTags {
    QString flightLog;             // empty: no flight log to name
    qint64 flightStartUs = -1;     // the flight's Connect on the units' clock; -1: no flight
};

class Recorder {
public:
    Recorder() = default;
    ~Recorder();   // stops a running recording properly
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Creates the file and waits for the next key unit; false (and why in
    // error()) when the file cannot be made. A running recording is
    // stopped first. The tags are written with the first key unit.
    bool start(const QString &path, const RecordingTags &tags = {});
    // Writes a unit stamped with its arrivalUs (microseconds on a monotonic
    // clock); units before the first key unit are left out. False when a
    // write failed: the recording has then ended, with the file closed.
    bool add(const AccessUnit &unit);
    // Ends the file properly (its length and index); true when idle. False
    // when the end could not be written: the file is closed, and error()
    // says why.
    bool stop();

    bool isRecording() const { return mContext != nullptr; }
    bool hasBegun() const { return mBegun; }       // the header and a key unit are written
    qint64 units() const { return mUnits; }        // units written to the current or last file
    qint64 durationUs() const { return mLastUs; }  // from its first unit to its last
    QString path() const { return mPath; }
    QString error() const { return mError; }

private:
    bool begin(const AccessUnit &unit);
    void writeTags(qint64 firstUs);
    bool fail(const QString &what, int code);
    int closeFile(bool writeTrailer);   // FFmpeg's error code, or 0

    AVFormatContext *mContext = nullptr;
    AVPacket *mPacket = nullptr;
    QString mPath;
    QString mError;
    RecordingTags mTags;
    bool mBegun = false;
    bool mCreated = false;   // the file was made by start()
    qint64 mFirstUs = 0;
    qint64 mLastUs = -1;   // the last unit's time in the file, in microseconds
    qint64 mUnits = 0;
};

} // namespace video
