#pragma once
// Reading and writing flight plan files. Needs no window: the dialogs and
// the warnings live with the Record & Play window.

#include "record/FlightPlan.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

class QSaveFile;

namespace flightplan {

// Above this size opening a file takes seconds and much memory, so the
// user is asked first. Real flight plans hold a few kilobytes and long
// recordings a few megabytes; any file the program saved can be opened.
inline constexpr qint64 kSlowFileSize = 16 * 1024 * 1024;

// How often, and how far apart, a save tries to put the new file in the
// old one's place: a virus scanner, a sync client or an editor may hold
// the old file for a moment, and Windows refuses the replacement meanwhile.
inline constexpr int kCommitAttempts = 5;
inline constexpr int kCommitRetryPauseMs = 250;

// Writes the six texts as a flight plan file. The new file is written
// beside the old one and takes its place only once complete, so a failed
// or interrupted save leaves the old file whole. When the replacement is
// refused, the new file is written again and put in place again, up to
// kCommitAttempts times, kCommitRetryPauseMs apart; timers and sockets
// are served during those pauses, user input waits. False, with the
// reason, when the file could not be written.
bool saveFile(const QString &path, const std::array<QString, record::flightplan::kForms> &texts,
              QString *reason);

// The step that puts a written file in the old one's place: by default
// QSaveFile::commit(). Tests replace it to refuse some attempts; an empty
// function brings the default back. A step that returns false without
// committing leaves the written file to be discarded.
using CommitStep = std::function<bool(QSaveFile &file)>;
void setCommitStep(CommitStep step);

// The whole file's bytes in `bytes`; false, with the reason, when it cannot
// be read.
bool readFile(const QString &path, QByteArray *bytes, QString *reason);

} // namespace flightplan
