/*
 * Turns pad axis positions into the drone's four stick values, and keeps the settings that shape
 * them. toSticks puts each axis on a channel by the stick mode, passes it through shaped() (dead
 * band, expo) and scaled() (maximum, rounding), then reverses it as set; toSticksUnshaped skips
 * shaped(). loadSettings and saveSettings use the same keys within one group, and loadSettings
 * clamps whatever it reads.
 */
#include "input/StickShape.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

namespace input {

namespace {

const char *const kReverseKeys[kChannels] = {"reverseLeftRight", "reverseForwardBack",
                                             "reverseUpDown", "reverseYaw"};

// Which axis drives a channel in the given mode.
std::array<double, kChannels> onChannels(const PadAxes &axes, int mode)
{
    std::array<double, kChannels> v{};
    v[LeftRight] = axes.rightX;
    v[Yaw] = axes.leftX;
    // Only the vertical axes depend on the mode; any mode other than 1 is taken as mode 2, as
    // clamped() also does.
    v[UpDown] = mode == 1 ? axes.rightY : axes.leftY;
    v[ForwardBack] = mode == 1 ? axes.leftY : axes.rightY;
    return v;
}

stick::Sticks assemble(const std::array<int, kChannels> &v)
{
    return {v[LeftRight], v[ForwardBack], v[UpDown], v[Yaw]};
}

} // namespace

StickSettings clamped(StickSettings s)
{
    // Any mode other than 1 becomes 2, and the key deflection's lowest value is 1, not 0.
    s.mode = s.mode == 1 ? 1 : 2;
    s.deadBandPercent = std::clamp(s.deadBandPercent, 0, kMaxDeadBandPercent);
    s.expoPercent = std::clamp(s.expoPercent, 0, 100);
    s.maximum = std::clamp(s.maximum, 0, 100);
    s.keyDeflectionPercent = std::clamp(s.keyDeflectionPercent, 1, 100);
    return s;
}

double fromRaw(int raw)
{
    // -32768 would be a hair beyond full deflection: cut at -1.
    return std::clamp(double(raw) / 32767.0, -1.0, 1.0);
}

double shaped(double axis, int deadBandPercent, int expoPercent)
{
    if (!std::isfinite(axis))
        return 0;
    const double band = std::clamp(deadBandPercent, 0, kMaxDeadBandPercent) / 100.0;
    const double e = std::clamp(expoPercent, 0, 100) / 100.0;
    const double a = std::min(std::abs(axis), 1.0);
    if (a <= band)
        return 0;
    // The dead band is at most 50%, so 1 - band is at least 0.5 and never divides by zero.
    // Example: band 10%, expo 50%, axis 0.55 gives x = 0.45 / 0.9 = 0.5 and y = 0.25 + 0.5 * 0.125
    // = 0.3125; full deflection still gives 1.
    const double x = (a - band) / (1 - band);
    const double y = (1 - e) * x + e * x * x * x;
    return axis < 0 ? -y : y;
}

int scaled(double deflection, int maximum)
{
    // Clamping both inputs first keeps the product within -100..100. For example, 0.3125 at
    // maximum 100 is 31.25, rounded to 31.
    const double v = std::lround(std::clamp(deflection, -1.0, 1.0) * std::clamp(maximum, 0, 100));
    return int(std::clamp(v, -100.0, 100.0));
}

stick::Sticks toSticks(const PadAxes &axes, const StickSettings &settings)
{
    const std::array<double, kChannels> a = onChannels(axes, settings.mode);
    std::array<int, kChannels> v{};
    for (int c = 0; c < kChannels; ++c) {
        v[c] = scaled(shaped(a[c], settings.deadBandPercent, settings.expoPercent), settings.maximum);
        if (settings.reverse[c])
            v[c] = -v[c];
    }
    return assemble(v);
}

stick::Sticks toSticksUnshaped(const PadAxes &axes, const StickSettings &settings)
{
    const std::array<double, kChannels> a = onChannels(axes, settings.mode);
    std::array<int, kChannels> v{};
    for (int c = 0; c < kChannels; ++c) {
        // The keys' deflections skip the dead band and expo, so only the maximum and the reversal
        // apply: a key at 0.5 with maximum 80 gives 40.
        v[c] = scaled(a[c], settings.maximum);
        if (settings.reverse[c])
            v[c] = -v[c];
    }
    return assemble(v);
}

StickSettings loadSettings(QSettings &store, const QString &group)
{
    // d supplies the default for each missing entry. An entry that is no number reads as 0 through
    // toInt, and clamped() then brings any stored number into its range.
    StickSettings d;
    StickSettings s;
    store.beginGroup(group);
    s.mode = store.value(QStringLiteral("mode"), d.mode).toInt();
    s.deadBandPercent = store.value(QStringLiteral("deadBandPercent"), d.deadBandPercent).toInt();
    s.expoPercent = store.value(QStringLiteral("expoPercent"), d.expoPercent).toInt();
    s.maximum = store.value(QStringLiteral("maximum"), d.maximum).toInt();
    s.keyDeflectionPercent = store.value(QStringLiteral("keyDeflectionPercent"), d.keyDeflectionPercent).toInt();
    for (int c = 0; c < kChannels; ++c)
        s.reverse[c] = store.value(QLatin1String(kReverseKeys[c]), false).toBool();
    store.endGroup();
    return clamped(s);
}

void saveSettings(QSettings &store, const QString &group, const StickSettings &settings)
{
    store.beginGroup(group);
    store.setValue(QStringLiteral("mode"), settings.mode);
    store.setValue(QStringLiteral("deadBandPercent"), settings.deadBandPercent);
    store.setValue(QStringLiteral("expoPercent"), settings.expoPercent);
    store.setValue(QStringLiteral("maximum"), settings.maximum);
    store.setValue(QStringLiteral("keyDeflectionPercent"), settings.keyDeflectionPercent);
    for (int c = 0; c < kChannels; ++c)
        store.setValue(QLatin1String(kReverseKeys[c]), settings.reverse[c]);
    store.endGroup();
}

} // namespace input
