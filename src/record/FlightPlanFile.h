#pragma once
// How a flight plan save that failed is reported to the user. Tests
// replace the report so that no modal box waits for a click.

#include <QString>
#include <functional>

class QWidget;

namespace flightplan {

// file: the path the user chose; reason: why it could not be written.
using FailureReport =
    std::function<void(QWidget *parent, const QString &file, const QString &reason)>;

// Shows a warning box, or runs the replacement.
void reportSaveFailure(QWidget *parent, const QString &file, const QString &reason);
// Replaces the warning box; an empty function brings it back.
void setSaveFailureReport(FailureReport report);

} // namespace flightplan
