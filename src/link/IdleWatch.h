#pragma once
// Whether a flying drone is about to land by itself, or just did: a drone
// that hears no command for 15 s lands wherever it is, and one whose
// battery runs low lands too. While it flies (a "takeoff" was answered
// "ok", or its state reports a height above 0, until a landing) and no
// command has left for kWarnAfterMs, the watch says so, once per quiet
// stretch; and when its state shows it down (height 0, its motor time
// standing still) without a landing asked for, the watch says that once,
// with the likely reason. Every datagram sent counts as a command, stick
// repeats included. Pure logic: the caller passes the time in.

#include "link/TelemetryDecoder.h"

#include <QString>

namespace idle {

inline constexpr qint64 kWarnAfterMs = 10000;
// The drone's own limit, for the warning's words.
inline constexpr qint64 kLandsAfterMs = 15000;
// The motor time counts whole seconds while the motors run: standing
// still this long, with the height at 0, the drone is down.
inline constexpr qint64 kDownAfterMs = 1500;
// At or below this charge a drone lands by itself.
inline constexpr int kLowBatteryPercent = 10;
// A landing asked for takes a few seconds, its states still above the
// ground: they show a drone landing, not flying, for this long.
inline constexpr qint64 kLandingTakesMs = 10000;

// Why the drone came down without being asked.
enum class Down {
    No,           // it did not (or it was asked to)
    NoCommand,    // nothing left for the drone's own limit
    LowBattery,
    Unknown,
};

// The log's sentence for a drone that came down without being asked.
QString downSentence(Down why);

class Watch {
public:
    Watch() = default;
    explicit Watch(qint64 warnAfterMs) : mWarnAfterMs(warnAfterMs) {}

    // A datagram left for the drone.
    void commandSent(const QString &command, qint64 nowMs);
    // The drone answered (any answer; "ok" to a "takeoff" means it flies).
    void replyReceived(const QString &reply);
    // A state of the drone: its height "h" tells whether it is in the air,
    // its motor time "time" whether the motors still run. Tells, once, that
    // it came down without a landing asked for, and why when that is known.
    Down stateReceived(const telemetry::KeyTable &state, qint64 nowMs);

    bool flying() const { return mFlying; }
    // True once per quiet stretch: the drone flies and nothing has left
    // for the warning's time (kWarnAfterMs) by nowMs.
    bool warnNow(qint64 nowMs);

private:
    qint64 mWarnAfterMs = kWarnAfterMs;
    bool mFlying = false;
    bool mTakeoffWaiting = false;   // "takeoff" sent, its "ok" not yet seen
    bool mSentAny = false;
    bool mWarned = false;           // in this quiet stretch
    qint64 mLastSentMs = 0;
    qint64 mLandingAskedMs = -1;    // when "land" or "emergency" left, until a "takeoff"
    QString mMotorTime;             // the last value of "time"
    qint64 mMotorTimeSinceMs = 0;   // when it took that value
    qint64 mGroundSinceMs = -1;     // the first state at height 0 of a row of them
};

} // namespace idle
