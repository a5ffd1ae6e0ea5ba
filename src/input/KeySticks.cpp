/*
 * Turns key presses and releases into stick positions. HeldKeys keeps one Hold per key, with its
 * press time and a pending release time. A key stays held until kReleaseGraceMs after its release,
 * and a press within that window clears the release and keeps the first press time. KeySticks
 * stores its keys there as ints, ramps each key's share from its press time, and axes() takes the
 * difference of opposite keys.
 */
#include "input/KeySticks.h"

#include <algorithm>

namespace input {

bool HeldKeys::press(int key, qint64 nowMs)
{
    if (held(key, nowMs)) {
        // The repeat keeps sinceMs, so the ramp runs on instead of starting over.
        mHolds[key].releasedMs = -1;   // its auto-repeat: the hold goes on
        return false;
    }
    mHolds.insert(key, Hold{nowMs, -1});
    return true;
}

void HeldKeys::release(int key, qint64 nowMs)
{
    const auto found = mHolds.find(key);
    if (found != mHolds.end() && found->releasedMs < 0)
        found->releasedMs = nowMs;
}

void HeldKeys::releaseAll()
{
    mHolds.clear();
}

bool HeldKeys::held(int key, qint64 nowMs) const
{
    const auto found = mHolds.constFind(key);
    return found != mHolds.cend() && (found->releasedMs < 0 || nowMs - found->releasedMs < kReleaseGraceMs);
}

bool HeldKeys::anyHeld(qint64 nowMs) const
{
    for (auto it = mHolds.cbegin(); it != mHolds.cend(); ++it) {
        if (held(it.key(), nowMs))
            return true;
    }
    return false;
}

qint64 HeldKeys::heldSinceMs(int key, qint64 nowMs) const
{
    return held(key, nowMs) ? mHolds.value(key).sinceMs : -1;
}

void KeySticks::press(StickKey key, qint64 nowMs)
{
    mHeld.press(int(key), nowMs);
}

void KeySticks::release(StickKey key, qint64 nowMs)
{
    mHeld.release(int(key), nowMs);
}

void KeySticks::releaseAll()
{
    mHeld.releaseAll();
}

bool KeySticks::anyHeld(qint64 nowMs) const
{
    return mHeld.anyHeld(nowMs);
}

double KeySticks::share(StickKey key, qint64 nowMs) const
{
    const qint64 since = mHeld.heldSinceMs(int(key), nowMs);
    if (since < 0)
        return 0;
    // Linear ramp: a key held 50 ms gives 50/200 = 0.25, and one held 300 ms is clamped to 1.
    return std::clamp(double(nowMs - since) / double(kRampMs), 0.0, 1.0);
}

PadAxes KeySticks::axes(double deflection, qint64 nowMs) const
{
    const auto axis = [&](StickKey plus, StickKey minus) {
        return deflection * (share(plus, nowMs) - share(minus, nowMs));
    };
    PadAxes a;
    a.leftY = axis(StickKey::W, StickKey::S);
    a.leftX = axis(StickKey::D, StickKey::A);
    a.rightY = axis(StickKey::Up, StickKey::Down);
    a.rightX = axis(StickKey::Right, StickKey::Left);
    return a;
}

} // namespace input
