/*
 * Reads and writes the fence switch and the takeoff check's limits under fixed keys. Loading never
 * fails: a missing or bad value gives false for the switches and the default-built TakeoffCheck's
 * limits for the numbers.
 */
#include "link/SafetySettings.h"

#include <QSettings>

namespace safety {

namespace {

const QString kFenceOn = QStringLiteral("fence/on");
const QString kEnforce = QStringLiteral("takeoffCheck/enforce");
const QString kMinBattery = QStringLiteral("takeoffCheck/minBatteryPercent");
const QString kMaxTemperature = QStringLiteral("takeoffCheck/maxTemperatureC");

// A whole number kept in the settings, within lo..hi; the default when it
// is missing or unreadable.
int number(const QSettings &settings, const QString &key, int fallback, int lo, int hi)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    // An out-of-range value falls back instead of being clamped: a stored battery limit of 120
    // loads as the default, not as 100.
    return ok && value >= lo && value <= hi ? value : fallback;
}

} // namespace

bool loadFenceOn(const QSettings &settings)
{
    return settings.value(kFenceOn, false).toBool();
}

void saveFenceOn(QSettings &settings, bool on)
{
    settings.setValue(kFenceOn, on);
}

TakeoffCheck loadTakeoffCheck(const QSettings &settings)
{
    TakeoffCheck c;
    c.enforce = settings.value(kEnforce, false).toBool();
    // Battery 0..100, temperature 0..150. Saving writes whatever it is given, so a value outside
    // these ranges comes back as the default on the next load.
    c.minBatteryPercent = number(settings, kMinBattery, c.minBatteryPercent, 0, 100);
    c.maxTemperatureC = number(settings, kMaxTemperature, c.maxTemperatureC, 0, 150);
    return c;
}

void saveTakeoffCheck(QSettings &settings, const TakeoffCheck &check)
{
    settings.setValue(kEnforce, check.enforce);
    settings.setValue(kMinBattery, check.minBatteryPercent);
    settings.setValue(kMaxTemperature, check.maxTemperatureC);
}

} // namespace safety
