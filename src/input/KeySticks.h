#pragma once
// Flying with the keys: W/S and A/D move the left stick, the arrow keys
// the right one (what each stick does is the stick mode's). A held key
// deflects its stick by a set share, reached over kRampMs so that a tap
// is a nudge and not a jolt; letting go centres that axis. Two opposite
// keys held together cancel out. Pure logic: the caller passes the time
// in.
//
// A held key's auto-repeat comes in many shapes: presses alone, flagged
// as repeats or not (Windows), or a release and a press at once for every
// repeat (an X server whose repeats are not told apart). A release
// therefore counts only once kReleaseGraceMs passed without a press of
// the same key (HeldKeys): a held key gives a steady value whatever its
// repeats look like, and a real release centres its axis that much later.

#include "input/StickShape.h"

#include <QHash>
#include <QtGlobal>

#include <array>

namespace input {

// Which keys are held, a key's auto-repeat told from a new press. Keys
// are any ints (Qt's key codes, an enum).
class HeldKeys {
public:
    static constexpr qint64 kReleaseGraceMs = 60;

    // True for a new press; false for a key held (or let go less than the
    // grace ago), whose press is its auto-repeat.
    bool press(int key, qint64 nowMs);
    // Let go: counts from nowMs + kReleaseGraceMs on, unless pressed again
    // before.
    void release(int key, qint64 nowMs);
    // Let go at once, grace or none (the window lost the focus).
    void releaseAll();
    bool held(int key, qint64 nowMs) const;
    bool anyHeld(qint64 nowMs) const;
    // When a held key was pressed (its auto-repeats left out); -1 when not held.
    qint64 heldSinceMs(int key, qint64 nowMs) const;

private:
    struct Hold {
        qint64 sinceMs = 0;
        qint64 releasedMs = -1;   // -1: not let go
    };
    QHash<int, Hold> mHolds;
};

enum class StickKey { W, S, A, D, Up, Down, Left, Right, kCount };

class KeySticks {
public:
    static constexpr qint64 kRampMs = 200;

    void press(StickKey key, qint64 nowMs);
    void release(StickKey key, qint64 nowMs);
    void releaseAll();
    bool anyHeld(qint64 nowMs) const;

    // The sticks' positions at nowMs, full deflection times `deflection`
    // (0..1) for a key held kRampMs or longer.
    PadAxes axes(double deflection, qint64 nowMs) const;

private:
    double share(StickKey key, qint64 nowMs) const;
    HeldKeys mHeld;
};

} // namespace input
