#pragma once
// The path of a flight plan: the "Original" form's lines, read as playback
// reads them, laid out step by step with the drone's pose after each one,
// dead-reckoned from the start (on the floor at the origin, nose along +x).
// Pure logic on Qt Core; the Flight Path window draws it and the plan check
// reads it.

#include "plan/DroneRules.h"

#include <QList>
#include <QString>

namespace plan {

// Why the drone refuses a step as the plan stands; the pose stays as it was.
enum class Refusal {
    None,
    Unreadable,      // the command's own fault (see Command::fault), or no way from here (Geometry)
    NotFlying,       // a movement while it stands on the floor
    Flying,          // "takeoff" while it is in the air
};

struct Step {
    int line = 0;            // 1-based line number in the text
    QString text;            // the command as playback sends it
    qint64 dueMs = 0;        // when playback sends it, since PLAY (whole ms, never early)
    qint64 waitMs = 0;       // the wait that follows it
    qint64 dueNs = 0;        // the same to the ns, as playback counts them
    qint64 waitNs = 0;
    Command command;
    Refusal refusal = Refusal::None;
    // No "command" came before it (it may be the first one). The drone
    // ignores everything until then, unless the controller sent one before
    // PLAY; the path takes it as sent.
    bool beforeCommand = false;
    int speedCmPerS = kDefaultSpeedCmPerS;   // the speed of the moves when it is sent
    // When (since PLAY) the drone, left in the air 15 s without a command,
    // began to land by itself before this step came; -1 when it did not.
    // The step's way then starts with that landing, and it finds the drone
    // on the floor.
    qint64 idleLandingMs = -1;
    Motion motion;           // what it does (its way moved into points); none when refused
    Pose pose;               // after it
    bool flying = false;     // the drone is in the air after it
    // From when the drone counts its 15 s without a command after it: the
    // end of the last command it read (a datagram it cannot read is none).
    qint64 quietFromMs = 0;
    // Its way in FlightPath::points: from firstPoint (the pose before it)
    // to lastPoint (its end); equal when it does not move the drone. A
    // landing by itself before it is the first point after firstPoint.
    int firstPoint = 0;
    int lastPoint = 0;
    // Stick flight and moves relative to a mission pad: where the drone
    // goes is only roughly known.
    bool approximate = false;

    bool accepted() const { return refusal == Refusal::None; }
};

struct FlightPath {
    Sdk sdk = kDefaultSdk;   // the drone's version the plan is read for
    Pose start;
    QList<Step> steps;
    // Every point of the way in order, the start first.
    QList<Point> points;

    // When the last step's wait has passed (what playback takes in all).
    qint64 totalMs() const;
    // Where playback has brought the drone msSincePlay after PLAY, by the
    // schedule: on the way of the step being flown, by how much of its
    // motion's duration has passed. The start before the first step.
    Pose poseAt(qint64 msSincePlay) const;
    // The index of the step being flown at that time (the last one sent),
    // -1 before the first; the step of a line number, -1 when none.
    qsizetype stepAt(qint64 msSincePlay) const;
    qsizetype stepOfLine(int line) const;
};

// Lays out the text of the "Original" form for a drone of that SDK
// version: lines end with CR LF, empty lines are skipped (and still
// counted), each line is read by record::parsePlayLine. The drone is taken
// as listening from the start (see Step::beforeCommand). Stick values
// ("rc") are held for their line's wait, 15 s at the most; "stop" halts
// where the drone is, "emergency" drops it to the floor and ends its
// flight; left 15 s in the air without a command it lands by itself (see
// Step::idleLandingMs); refused steps leave the pose as it was. Waits of
// any length, up to the latest time playback can reach, are laid out
// without overflow. Never fails.
FlightPath layOut(const QString &originalText, Sdk sdk = kDefaultSdk);
// The same, taking over from previous (the layout of previousText) the
// steps of the lines that both texts share whole, line end included, at
// their start: a growing recording is laid out only where it grew. A
// previous layout for another version is laid out anew.
FlightPath layOut(const QString &originalText, Sdk sdk, FlightPath previous, const QString &previousText);

} // namespace plan
