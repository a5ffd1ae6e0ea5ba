/*
 * Gives each menu text through localized(), which asks the application's installed translators
 * under the "Module1" context and falls back to the default written here when none knows the key.
 * Each kX function is one such lookup, made anew on every call, so a translator installed or
 * removed shows in the next call.
 */
#include "app/Module1.h"

#include <QCoreApplication>

namespace Module1 {

QString localized(const char *key, const QString &defaultText, const QString &language)
{
    // Qt picks the language from the installed translators; there is no
    // other language to ask for.
    Q_UNUSED(language);
    // A key is found only when a translation file holds it under the "Module1" context; the keys
    // are the "Module1.kX" strings, not the default texts.
    const QString translated = QCoreApplication::translate("Module1", key);
    // translate() gives the key back when no translator knows it.
    return translated == QLatin1String(key) ? defaultText : translated;
}

// Nothing is stored: a menu that took this text earlier keeps the old one until it calls again.
QString kWindow()
{
    return localized("Module1.kWindow", QStringLiteral("Window"));
}

QString kShowRecordPlayWindow()
{
    return localized("Module1.kShowRecordPlayWindow", QStringLiteral("Record & Play Window"));
}

QString kShowControllerWindow()
{
    return localized("Module1.kShowControllerWindow", QStringLiteral("Controller window"));
}

QString kShowFlightPathWindow()
{
    return localized("Module1.kShowFlightPathWindow", QStringLiteral("Flight Path"));
}

QString kShowTelemetryWindow()
{
    return localized("Module1.kShowTelemetryWindow", QStringLiteral("Telemetry"));
}

QString kShowVideoWindow()
{
    return localized("Module1.kShowVideoWindow", QStringLiteral("Video"));
}

QString kShowSticksWindow()
{
    return localized("Module1.kShowSticksWindow", QStringLiteral("Sticks"));
}

QString kShowReviewWindow()
{
    return localized("Module1.kShowReviewWindow", QStringLiteral("Flight Review"));
}

QString kRecentFlights()
{
    return localized("Module1.kRecentFlights", QStringLiteral("Recent Flights"));
}

QString kNoRecentFlights()
{
    return localized("Module1.kNoRecentFlights", QStringLiteral("No flights kept yet"));
}

QString kRecSave()
{
    return localized("Module1.kRecSave", QStringLiteral("Save..."));
}

QString kRecOpen()
{
    return localized("Module1.kRecOpen", QStringLiteral("Open..."));
}

QString kExportPython()
{
    return localized("Module1.kExportPython", QStringLiteral("Export as Python..."));
}

QString kLanguage()
{
    return localized("Module1.kLanguage", QStringLiteral("Language"));
}

QString kFence()
{
    return localized("Module1.kFence", QStringLiteral("Fence"));
}

QString kEnforceChecks()
{
    return localized("Module1.kEnforceChecks", QStringLiteral("Enforce checks"));
}

} // namespace Module1
