#pragma once
// How a flight plan save, open or export that failed is reported to the user, and
// the question before a very large file is opened. Tests replace them so
// that no modal box waits for a click.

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
// The same for a flight exported as a Python program.
void reportExportFailure(QWidget *parent, const QString &file, const QString &reason);
// Replace the warning boxes; an empty function brings a box back.
void setSaveFailureReport(FailureReport report);
void setOpenFailureReport(FailureReport report);
void setExportFailureReport(FailureReport report);

// Asks whether to open a file so large that opening takes a while; true
// when the user agrees. size: the file's size in bytes.
using LargeFileQuestion = std::function<bool(QWidget *parent, const QString &file, qint64 size)>;
bool confirmLargeOpen(QWidget *parent, const QString &file, qint64 size);
// Replaces the question box; an empty function brings it back.
void setLargeOpenQuestion(LargeFileQuestion question);

} // namespace flightplan
