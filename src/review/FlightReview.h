#pragma once
// A flight brought together for review: its states (the flight log), its
// commands (the commands file beside the log), the recordings made during
// it and the track the drone measured, all on the flight's own clock, the
// log's time_s (seconds since Connect). Where a part is missing (a log
// from before commands were kept, a recording without tags, none at all)
// the rest is there and `notes` says what is not.
//
// The timeline's questions are pure functions of it: which picture shows
// at a time, which command is in force, where the drone was, where the
// gaps are (video that stops, a log that ends, a stretch without states),
// so that tests ask them without a window.

#include "flightlog/Commands.h"
#include "flightlog/Flight.h"
#include "flightlog/TimeView.h"
#include "plan/DroneRules.h"
#include "plan/FlightPath.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace video {
class VideoFile;
}

namespace review {

// Pictures further apart than this are a gap: the stream stopped (a
// drone sends 30 a second).
inline constexpr double kVideoGapS = 0.5;
// States further apart than this are a gap (a drone sends 10 a second).
inline constexpr double kStateGapS = 1.0;
// A measured position older than this no longer says where the drone is.
inline constexpr double kTrackStaleS = 1.0;

// How a recording was placed on the flight's clock.
enum class Placement {
    Tag,        // by its own tag: to the millisecond
    FileName,   // by the times in its and the log's file names: to the second
    None,       // it does not say: from 0
};

struct Recording {
    QString path;
    std::shared_ptr<video::VideoFile> file;
    double startS = 0;          // its first picture on the flight's clock
    Placement placement = Placement::None;
    QList<double> timesS;       // each picture on the flight's clock, rising
    QList<flightlog::TimeRange> gaps;   // where its stream stopped
    double endS() const { return timesS.isEmpty() ? startS : timesS.last(); }
};

struct TrackPoint {
    double t = 0;
    int pad = 0;
    plan::Point point;   // cm over the pad
};

struct Flight {
    QString logPath;                    // empty: opened from a recording alone
    flightlog::Flight states;
    QList<flightlog::CommandRecord> commands;   // in the order sent
    QList<Recording> recordings;        // in the order they start
    QList<TrackPoint> track;            // measured over mission pads, repeats left out
    plan::FlightPath path;              // the commands laid out as a plan
    double pathStartS = 0;              // the plan's start on the flight's clock
    QStringList notes;                  // what is missing, one sentence each

    bool hasStates() const { return !states.isEmpty(); }
    // The last state's time; NaN without states.
    double logEndS() const;
    // From 0 to the latest of states, commands, answers and pictures.
    double endS() const;
    // Stretches without states within the log, and after it up to endS().
    QList<flightlog::TimeRange> stateGaps() const;
    // Stretches without a picture: before, between and after recordings,
    // and where a stream stopped.
    QList<flightlog::TimeRange> videoGaps() const;
};

// The picture showing at time t: the last one at or before t of the
// recording that covers t, unless the stream had stopped there.
struct PictureAt {
    int recording = -1;       // -1: no picture at t
    qsizetype picture = -1;
};
PictureAt pictureAt(const Flight &flight, double t);
// The picture before or after the one at t (Left, Right): its time, or NaN.
double previousPictureTime(const Flight &flight, double t);
double nextPictureTime(const Flight &flight, double t);

// The command in force at t: the last one sent at or before it; -1 when
// none. Answers that belong to no command do not count.
qsizetype commandAt(const Flight &flight, double t);
// The time of the command before the one in force at t (or of that one,
// when t is after its start), and of the next one: Page Up, Page Down. NaN
// when there is none.
double previousCommandTime(const Flight &flight, double t);
double nextCommandTime(const Flight &flight, double t);

// Where the drone was at t: measured over a pad when a measurement is at
// most kTrackStaleS old (*measured set), else where the commands sent so
// far bring it by the plan's rules; none before the first command.
std::optional<plan::Pose> poseAt(const Flight &flight, double t, bool *measured = nullptr);
// The index of the measured point nearest to a projected point (cm) and
// its distance; -1 when there are none.
qsizetype nearestTrackPoint(const Flight &flight, bool top, QPointF cm, double *distanceCm);

// The commands as a flight plan's "Original" form: each followed by the
// time to the next one (in ticks of 1/60 s), so the plan's schedule runs
// on the flight's clock from the first command on.
QString commandsAsPlan(const QList<flightlog::CommandRecord> &commands);

// The telemetry as SubRip subtitles for a recording: one cue a second of
// the recording, each with the height, the speed, the battery and the last
// command at that moment. UTF-8, CR LF line ends.
QByteArray subtitles(const Flight &flight, const Recording &recording);
// "Video 2026-12-13 18-45-02.srt" beside "Video 2026-12-13 18-45-02.mkv".
QString subtitlesPathFor(const QString &videoPath);

// Where to look for a flight's parts.
struct Folders {
    QString flightLogs;   // the flight logs (and their commands files)
    QString videos;       // the recordings
};

// Brings a flight together from a flight log (its commands file beside
// it, its recordings found by their tags, or by their names' times when
// they have none) or from a recording (the flight log its tag names, and
// its other recordings; alone, on its own clock, when it names none or it
// is not found). Reads every file: for a worker thread. Null, with the
// reason, when the file itself cannot be read.
std::shared_ptr<Flight> load(const QString &path, const Folders &folders, QString *reason);

} // namespace review
