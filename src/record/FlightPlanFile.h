#pragma once
// Reading and writing flight plan files. Needs no window: the dialogs and
// the warnings live with the Record & Play window.

#include "record/FlightPlan.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace flightplan {

// The largest file that is opened. Real flight plans hold a few kilobytes
// and long recordings a few megabytes; far larger files would keep the
// text areas busy for many seconds and take gigabytes of memory.
inline constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Writes the six texts as a flight plan file. The new file is written
// beside the old one and takes its place only once complete, so a failed
// or interrupted save leaves the old file whole. False, with the reason,
// when the file could not be written.
bool saveFile(const QString &path, const std::array<QString, record::flightplan::kForms> &texts,
              QString *reason);

// The whole file's bytes in `bytes`; false, with the reason, when it cannot
// be read or is larger than kMaxFileSize (then nothing past the limit is
// read).
bool readFile(const QString &path, QByteArray *bytes, QString *reason);

} // namespace flightplan
