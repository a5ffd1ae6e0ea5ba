#pragma once
// Flying with the keys: W/S and A/D move the left stick, the arrow keys
// the right one (what each stick does is the stick mode's). A held key
// deflects its stick by a set share, reached over kRampMs so that a tap
// is a nudge and not a jolt; letting go centres that axis at once. Two
// opposite keys held together cancel out. Pure logic: the caller passes
// the time in.

#include "input/StickShape.h"

#include <QtGlobal>

#include <array>

namespace input {

enum class StickKey { W, S, A, D, Up, Down, Left, Right, kCount };

class KeySticks {
public:
    static constexpr qint64 kRampMs = 200;

    void press(StickKey key, qint64 nowMs);
    void release(StickKey key);
    void releaseAll();
    bool anyHeld() const;

    // The sticks' positions at nowMs, full deflection times `deflection`
    // (0..1) for a key held kRampMs or longer.
    PadAxes axes(double deflection, qint64 nowMs) const;

private:
    double share(StickKey key, qint64 nowMs) const;
    std::array<qint64, int(StickKey::kCount)> mSinceMs{};   // -1: not held
    std::array<bool, int(StickKey::kCount)> mHeld{};
};

} // namespace input
