#pragma once
// The localizable texts that menu items show. No translation ships, so the
// default texts are what the user sees; an installed QTranslator that knows
// a key replaces its default.

#include <QString>

namespace Module1 {

// The platform's localized-string lookup: the translation of key for the
// language (empty: the current one), or the default text when none exists.
QString localized(const char *key, const QString &defaultText, const QString &language = {});

QString kWindow();                 // "Window"
QString kShowRecordPlayWindow();   // "Record & Play Window"
QString kShowControllerWindow();   // "Controller window"
QString kShowFlightPathWindow();   // "Flight Path"
QString kShowTelemetryWindow();    // "Telemetry"
QString kShowVideoWindow();        // "Video"
QString kShowSticksWindow();       // "Sticks"
QString kShowReviewWindow();       // "Flight Review"
QString kRecentFlights();          // "Recent Flights"
QString kNoRecentFlights();        // "No flights kept yet"
QString kRecSave();                // "Save..."
QString kRecOpen();                // "Open..."
QString kExportPython();           // "Export as Python..."
QString kLanguage();               // "Language"
QString kFence();                  // "Fence"
QString kEnforceChecks();          // "Enforce checks"

} // namespace Module1
