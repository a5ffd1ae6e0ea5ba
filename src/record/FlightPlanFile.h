#pragma once
// Reading and writing flight plan files. Needs no window: the dialogs and
// the warnings live with the Record & Play window.

#include "record/FlightPlan.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace flightplan {

// Above this size opening a file takes seconds and much memory, so the
// user is asked first. Real flight plans hold a few kilobytes and long
// recordings a few megabytes; any file the program saved can be opened.
inline constexpr qint64 kSlowFileSize = 16 * 1024 * 1024;

// Writes the six texts as a flight plan file. The new file is written
// beside the old one and takes its place only once complete, so a failed
// or interrupted save leaves the old file whole. False, with the reason,
// when the file could not be written.
bool saveFile(const QString &path, const std::array<QString, record::flightplan::kForms> &texts,
              QString *reason);

// The whole file's bytes in `bytes`; false, with the reason, when it cannot
// be read.
bool readFile(const QString &path, QByteArray *bytes, QString *reason);

} // namespace flightplan
