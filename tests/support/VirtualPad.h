#pragma once
// A gamepad that exists only in SDL: attached as a game controller with
// every stick and button, moved and pressed by the test, unplugged by
// detach(). Needs SDL started (input::Gamepads::ready) first; made and
// used on the test's thread (SDL locks its joysticks).

#include "input/PadButtons.h"

#include <QString>

struct _SDL_Joystick;

class VirtualPad {
public:
    enum Axis { LeftX, LeftY, RightX, RightY };

    explicit VirtualPad(const char *name = "Virtual Pad", quint16 vendor = 0x1209, quint16 product = 0x0001);
    ~VirtualPad();
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    bool attached() const { return mJoystick != nullptr; }
    QString error() const { return mError; }
    // Raw as a pad reports it: -32768..32767, up negative.
    void setAxis(Axis axis, int raw);
    // As the sticks are read: -1..1, up positive.
    void setStick(Axis axis, double value);
    void setButton(input::PadButton button, bool down);
    // Unplugged.
    void detach();

private:
    _SDL_Joystick *mJoystick = nullptr;
    int mDeviceIndex = -1;
    QString mError;
};

// A driver that stops answering: SDL's joysticks held by the test while
// this lives, so the gamepads' thread waits at its next poll as it would
// on a stalled driver. Made and dropped on the test's thread.
class SdlStall {
public:
    SdlStall();
    ~SdlStall();
    SdlStall(const SdlStall &) = delete;
    SdlStall &operator=(const SdlStall &) = delete;
};
