/*
 * Wraps SDL's virtual joystick API. The constructor attaches a device described as a full game
 * controller and opens it, the setters write axis and button values into it, and detach closes and
 * unplugs it. Once the joystick is closed, the setters do nothing. SdlStall just holds SDL's
 * joystick lock for as long as it lives.
 */
#include "VirtualPad.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cmath>

VirtualPad::VirtualPad(const char *name, quint16 vendor, quint16 product)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = vendor;
    desc.product_id = product;
    // One bit per button and one per axis, so that SDL reports every one of them.
    desc.button_mask = (Uint32(1) << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (Uint32(1) << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    mDeviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (mDeviceIndex < 0) {
        mError = QString::fromUtf8(SDL_GetError());
        return;
    }
    mJoystick = SDL_JoystickOpen(mDeviceIndex);
    if (!mJoystick)
        mError = QString::fromUtf8(SDL_GetError());
}

VirtualPad::~VirtualPad()
{
    detach();
}

void VirtualPad::setAxis(Axis axis, int raw)
{
    static const SDL_GameControllerAxis kAxes[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                   SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
    if (mJoystick)
        SDL_JoystickSetVirtualAxis(mJoystick, kAxes[axis], Sint16(std::clamp(raw, -32768, 32767)));
}

void VirtualPad::setStick(Axis axis, double value)
{
    const bool vertical = axis == LeftY || axis == RightY;
    // Vertical axes are flipped: setStick(LeftY, 0.5) writes lround(-16383.5) = -16384, which is
    // up in raw terms. Values beyond ±1 are clamped by setAxis.
    setAxis(axis, int(std::lround((vertical ? -value : value) * 32767)));
}

void VirtualPad::setButton(input::PadButton button, bool down)
{
    if (mJoystick)
        SDL_JoystickSetVirtualButton(mJoystick, int(button), down ? 1 : 0);
}

void VirtualPad::detach()
{
    if (!mJoystick)
        return;
    // The instance id is read while the handle is still open, because it is the only way to find
    // the device again after close.
    const SDL_JoystickID id = SDL_JoystickInstanceID(mJoystick);
    SDL_JoystickClose(mJoystick);
    mJoystick = nullptr;
    // The device index may have moved since the attach: find it again.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
}

SdlStall::SdlStall()
{
    SDL_LockJoysticks();
}

SdlStall::~SdlStall()
{
    SDL_UnlockJoysticks();
}
