#include "input/KeySticks.h"

#include <algorithm>

namespace input {

void KeySticks::press(StickKey key, qint64 nowMs)
{
    const int k = int(key);
    if (mHeld[k])
        return;   // the system's key repeat: the ramp goes on
    mHeld[k] = true;
    mSinceMs[k] = nowMs;
}

void KeySticks::release(StickKey key)
{
    mHeld[int(key)] = false;
}

void KeySticks::releaseAll()
{
    mHeld.fill(false);
}

bool KeySticks::anyHeld() const
{
    return std::find(mHeld.begin(), mHeld.end(), true) != mHeld.end();
}

double KeySticks::share(StickKey key, qint64 nowMs) const
{
    const int k = int(key);
    if (!mHeld[k])
        return 0;
    return std::clamp(double(nowMs - mSinceMs[k]) / double(kRampMs), 0.0, 1.0);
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
