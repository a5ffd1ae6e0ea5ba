/*
 * Rounds each flown set of values to steps and restarts the hold clock only when the rounded set
 * changes. due() hands a set out once it has held still for kHoldMs and differs from the last one
 * recorded.
 */
#include "input/SettleRecorder.h"

#include <cstdlib>

namespace input {

namespace {

int roundToStep(int v)
{
    const int sign = v < 0 ? -1 : 1;
    // Rounding the magnitude keeps halves away from zero: -15 gives (15 + 5) / 10 = 2, so -20, and
    // 14 gives 1, so 10.
    return sign * ((std::abs(v) + SettleRecorder::kStep / 2) / SettleRecorder::kStep) * SettleRecorder::kStep;
}

} // namespace

stick::Sticks SettleRecorder::rounded(const stick::Sticks &v)
{
    return {roundToStep(v.leftRight), roundToStep(v.forwardBack), roundToStep(v.upDown), roundToStep(v.yaw)};
}

void SettleRecorder::reset(const stick::Sticks &recorded)
{
    mRecorded = rounded(recorded);
    mHeld = mRecorded;
    mHeldSinceMs = 0;
}

void SettleRecorder::fly(const stick::Sticks &values, qint64 nowMs)
{
    const stick::Sticks r = rounded(values);
    if (r == mHeld)
        return;   // a change within a step is no change: the hold goes on
    mHeld = r;
    mHeldSinceMs = nowMs;
}

std::optional<stick::Sticks> SettleRecorder::due(qint64 nowMs)
{
    if (mHeld == mRecorded || nowMs - mHeldSinceMs < kHoldMs)
        return std::nullopt;
    mRecorded = mHeld;
    return mRecorded;
}

qint64 SettleRecorder::dueAtMs() const
{
    return mHeld == mRecorded ? -1 : mHeldSinceMs + kHoldMs;
}

} // namespace input
