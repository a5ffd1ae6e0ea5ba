#pragma once
// Whether a flying drone is about to land by itself: a drone that hears
// no command for 15 s lands wherever it is. While it flies (a "takeoff"
// was answered "ok", or its state reports a height above 0, until a
// landing) and no command has left for kWarnAfterMs, the watch says so,
// once per quiet stretch. Every datagram sent counts as a command, stick
// repeats included. Pure logic: the caller passes the time in.

#include "link/TelemetryDecoder.h"

#include <QString>

namespace idle {

inline constexpr qint64 kWarnAfterMs = 10000;
// The drone's own limit, for the warning's words.
inline constexpr qint64 kLandsAfterMs = 15000;

class Watch {
public:
    Watch() = default;
    explicit Watch(qint64 warnAfterMs) : mWarnAfterMs(warnAfterMs) {}

    // A datagram left for the drone.
    void commandSent(const QString &command, qint64 nowMs);
    // The drone answered (any answer; "ok" to a "takeoff" means it flies).
    void replyReceived(const QString &reply);
    // A state of the drone: its height "h" tells whether it is in the air.
    void stateReceived(const telemetry::KeyTable &state);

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
};

} // namespace idle
