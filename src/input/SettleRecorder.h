#pragma once
// Which stick values a recording keeps. A gamepad or the keys change the
// values many times a second; a recording of each change would be a
// plan nobody can read. So the values, rounded to steps of kStep, are
// recorded once they have changed and then held still for kHoldMs: a
// flown manoeuvre becomes a few "rc" lines with their waits, which a
// playback flies back. The centring is recorded like any other value.
// Pure logic: the caller passes the time in.

#include "link/StickMath.h"

#include <QtGlobal>

#include <optional>

namespace input {

class SettleRecorder {
public:
    static constexpr int kStep = 10;
    static constexpr qint64 kHoldMs = 200;

    // Each value to its nearest multiple of kStep (halves away from 0).
    static stick::Sticks rounded(const stick::Sticks &values);

    // Starts afresh: `recorded` counts as the last values recorded, and
    // nothing is due.
    void reset(const stick::Sticks &recorded = {});
    // The values flown from nowMs on.
    void fly(const stick::Sticks &values, qint64 nowMs);
    // The rounded values to record at nowMs, once: when they differ from
    // the last recorded and have held still for kHoldMs. Nothing otherwise.
    std::optional<stick::Sticks> due(qint64 nowMs);
    // When due() will next have something, or -1 when it will not without
    // another fly().
    qint64 dueAtMs() const;

private:
    stick::Sticks mRecorded;      // rounded
    stick::Sticks mHeld;          // rounded
    qint64 mHeldSinceMs = 0;
};

} // namespace input
