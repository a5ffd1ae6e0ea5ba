#pragma once
// From a stick's position to the drone's stick values, as radio
// transmitters shape it: a dead band around the centre, an expo curve
// that softens small deflections, a maximum value at full deflection, the
// stick mode (which hand carries the throttle) and a reverse per value.
// Pure functions: no SDL, no widgets.

#include "link/StickMath.h"

#include <QString>

#include <array>

class QSettings;

namespace input {

// The two thumb sticks, each axis from -1 to 1: right and up are positive
// (a pad reports up as negative: readers turn it round).
struct PadAxes {
    double leftX = 0;
    double leftY = 0;
    double rightX = 0;
    double rightY = 0;

    bool centred() const { return leftX == 0 && leftY == 0 && rightX == 0 && rightY == 0; }
    friend bool operator==(const PadAxes &, const PadAxes &) = default;
};

// The drone's four values, in the order of its stick command.
enum Channel { LeftRight, ForwardBack, UpDown, Yaw, kChannels };

struct StickSettings {
    // Mode 2: the left stick carries throttle (up/down) and yaw, the right
    // stick pitch (forward/back) and roll (left/right). Mode 1: the left
    // stick carries pitch and yaw, the right one throttle and roll.
    int mode = 2;
    int deadBandPercent = 10;   // 0..kMaxDeadBandPercent of full deflection
    int expoPercent = 0;        // 0..100: 0 linear, 100 a pure cubic
    int maximum = 100;          // 0..100: the value at full deflection
    std::array<bool, kChannels> reverse{};
    int keyDeflectionPercent = 50;   // 1..100: a held key's deflection

    friend bool operator==(const StickSettings &, const StickSettings &) = default;
};

inline constexpr int kMaxDeadBandPercent = 50;

// The settings with every field brought into its range.
StickSettings clamped(StickSettings settings);

// A raw pad axis (-32768..32767) as -1..1.
double fromRaw(int raw);

// One axis through the dead band and the expo curve, -1..1 in and out.
// Within the dead band: 0. Beyond it the rest of the travel is stretched
// to the whole range, so the value grows from 0 without a step, and the
// expo curve (1 - e) x + e x^3 keeps the ends at -1, 0 and 1.
double shaped(double axis, int deadBandPercent, int expoPercent);

// An already shaped deflection (-1..1) as a stick value: times the
// maximum, rounded to the nearest whole number, within -100..100.
int scaled(double deflection, int maximum);

// The drone's values for the sticks' positions: each axis shaped, put on
// its channel by the mode, scaled and reversed as set.
stick::Sticks toSticks(const PadAxes &axes, const StickSettings &settings);
// The same without dead band and expo, for deflections that are exact
// already (the keys').
stick::Sticks toSticksUnshaped(const PadAxes &axes, const StickSettings &settings);

// Settings kept between runs, in the group `group` of `store` (a pad
// model's or the keyboard's); missing or bad entries read as defaults.
StickSettings loadSettings(QSettings &store, const QString &group);
void saveSettings(QSettings &store, const QString &group, const StickSettings &settings);

} // namespace input
