#pragma once
// One stream of stick values from two kinds of hand: the mouse on the
// controller's two pads, and a device (a gamepad, the keys). While the
// mouse holds a pad, that pad's two values are the mouse's; the device's
// fill the others. So the drone hears one set of values, never two
// streams taking turns. With no device flying, the device's values are
// centred and the pads send exactly what they did alone.
//
// Pad 0 is the right-hand pad (left/right and forward/back), pad 1 the
// left-hand one (up/down and yaw).

#include "link/StickMath.h"

#include <array>

class StickRepeater;

class StickMixer {
public:
    explicit StickMixer(StickRepeater &repeater) : mRepeater(repeater) {}

    // The mouse took or let go of a pad. A change in what is flown then
    // goes out quietly through the repeater (StickRepeater::send).
    void holdPad(int pad, bool held);
    bool padHeld(int pad) const { return pad >= 0 && pad < 2 && mHeld[pad]; }
    // The pads' values about to be sent as their own stick command: the
    // values to send instead, the device's where no mouse holds a pad.
    stick::Sticks withPads(const stick::Sticks &pads);
    // The device's values: mixed with the held pads' and sent quietly when
    // that changes what is flown.
    void setDevice(const stick::Sticks &device);
    const stick::Sticks &device() const { return mDevice; }
    // What is flown now, mixed.
    stick::Sticks mixed() const;
    // The device is gone (the link stopped, the device let go): its
    // values count as centred, nothing is sent.
    void forgetDevice() { mDevice = {}; }

private:
    void sendIfChanged();

    StickRepeater &mRepeater;
    stick::Sticks mDevice;
    stick::Sticks mPads;
    std::array<bool, 2> mHeld{};
};
