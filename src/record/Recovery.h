#pragma once
// A recording that survives a crash. The six forms exist only in the
// Record & Play window until the user saves them: a crash, a killed
// program or a flat laptop battery would lose a lesson's flight. While the
// forms hold anything not yet saved, they are written every
// kRecoveryIntervalMs, atomically, in the flight plan file's format, to a
// recovery file; a save (or an open, which makes the forms a file's once
// more) and a clean exit remove it. At the next start a recovery file left
// behind is offered back.

#include "record/FlightPlan.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

namespace record {

inline constexpr int kRecoveryIntervalMs = 5000;
inline const QString kRecoveryFileName = QStringLiteral("Unsaved recording.txt");

// A recovery file read back.
struct Recovered {
    QDateTime writtenAt;    // when it was last written (local time)
    QStringList texts;      // the forms as they were written, byte for byte
};
// None when there is no file, or it cannot be read.
std::optional<Recovered> readRecovery(const QString &path);

// How many lines a form's text holds: its lines ended by CR LF, and a
// last one without; 0 for an empty text.
int lineCount(const QString &text);

// Puts the file aside, beside itself, named with the time it was written
// ("Unsaved recording 2026-12-13 18-45-02.txt", numbered when that is
// taken), so that nothing is lost by declining it. The new path, or an
// empty text when it could not be renamed.
QString setAside(const QString &path, const QDateTime &writtenAt);

class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    using Forms = std::function<std::array<QString, flightplan::kForms>()>;

    // Keeps `forms` in the file at `path` (its folder made when needed).
    RecoveryKeeper(const QString &path, Forms forms, QObject *parent = nullptr);

    QString path() const { return mPath; }
    // Whether the forms hold something no file of the user's holds.
    bool hasUnsaved() const { return mUnsaved; }

    // The forms changed (a recording, an edit): they are written at the
    // next period.
    void formsChanged();
    // The forms are a file the user saved or opened: nothing to keep, and
    // the recovery file goes.
    void formsSaved();
    // The program ends cleanly: the recovery file goes.
    void discard();
    // What the timer does: writes the forms when they changed since the
    // last write (or removes the file when they are all empty).
    void writeNow();

signals:
    // A recovery file could not be written: a sentence naming it and why.
    // Once, until a write succeeds again.
    void failed(const QString &sentence);

private:
    void remove();

    QString mPath;
    Forms mForms;
    QTimer mTimer;
    bool mUnsaved = false;
    bool mChangedSinceWrite = false;
    bool mToldFailure = false;
};

} // namespace record
