#pragma once
// How a flight plan save or open that failed is reported to the user.
// Tests replace the reports so that no modal box waits for a click.

#include <QString>
#include <functional>

class QWidget;

namespace flightplan {

// file: the path the user chose; reason: why it could not be written or read.
using FailureReport =
    std::function<void(QWidget *parent, const QString &file, const QString &reason)>;

// Shows a warning box, or runs the replacement.
void reportSaveFailure(QWidget *parent, const QString &file, const QString &reason);
void reportOpenFailure(QWidget *parent, const QString &file, const QString &reason);
// Replace the warning boxes; an empty function brings a box back.
void setSaveFailureReport(FailureReport report);
void setOpenFailureReport(FailureReport report);

} // namespace flightplan
