/*
 * Merges the mouse pads with a device into one set of stick values. Holding a pad or setting the
 * device sends through the repeater. withPads only stores the pad values and returns the mix for
 * its caller to send.
 */
#include "link/StickMixer.h"

#include "link/StickRepeater.h"

void StickMixer::holdPad(int pad, bool held)
{
    if (pad < 0 || pad > 1 || mHeld[pad] == held)
        return;
    mHeld[pad] = held;
    sendIfChanged();
}

stick::Sticks StickMixer::withPads(const stick::Sticks &pads)
{
    mPads = pads;
    return mixed();
}

void StickMixer::setDevice(const stick::Sticks &device)
{
    mDevice = device;
    sendIfChanged();
}

stick::Sticks StickMixer::mixed() const
{
    stick::Sticks m = mDevice;
    // Pad 0 owns left/right and forward/back; pad 1 owns up/down and yaw.
    if (mHeld[0]) {
        m.leftRight = mPads.leftRight;
        m.forwardBack = mPads.forwardBack;
    }
    if (mHeld[1]) {
        m.upDown = mPads.upDown;
        m.yaw = mPads.yaw;
    }
    return m;
}

void StickMixer::sendIfChanged()
{
    // The repeater sends only values that differ from the last it knows.
    mRepeater.send(mixed());
}
