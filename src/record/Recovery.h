#pragma once
// A recording that survives a crash. The six forms exist only in the
// Record & Play window until the user saves them: a crash, a killed
// program or a flat laptop battery would lose a lesson's flight. While the
// forms hold anything not yet saved, they are written every
// kRecoveryIntervalMs, atomically and synced, in the flight plan file's
// format, to a recovery file; a save (or an open, which makes the forms a
// file's once more) and a clean exit remove it. At the next start a
// recovery file left behind is offered back.
//
// Several Flitbenches may run side by side (a double click too many):
// each keeps a recovery file of its own in the data folder, numbered
// ("Unsaved recording 2.txt"), and holds a lock beside it while it runs
// (RecoveryFile). A file whose lock no running program holds was left
// behind; one whose program runs is never offered, renamed or removed by
// another.
//
// The writes, syncs and removals run on a thread of the keeper's own: a
// sync may take long on a slow disk, and the window's thread also flies
// the sticks.

#include "record/FlightPlan.h"
#include "record/FlightPlanFile.h"

#include <QDateTime>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace record {

inline constexpr int kRecoveryIntervalMs = 5000;
// Recovery files are this name, numbered: "Unsaved recording 1.txt". An
// older Flitbench kept one, unnumbered.
inline const QString kRecoveryBaseName = QStringLiteral("Unsaved recording");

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

// A recovery file held by this program: its lock (the file's name with
// ".lock") is taken for as long as this object lives, and says to every
// other Flitbench that the file is not left behind. A program that ends
// badly leaves a lock that names a process no longer running, which
// counts as free.
class RecoveryFile {
public:
    // A file of this program's own in `folder` (made when needed): the
    // first number whose lock is free and that holds no file left
    // behind. None when the folder cannot be made or used.
    static std::unique_ptr<RecoveryFile> claim(const QString &folder);
    // The files left behind in `folder` by programs that are gone, newest
    // first; each is held by this program from now on, so that no other
    // offers it at the same time.
    static std::vector<std::unique_ptr<RecoveryFile>> leftBehind(const QString &folder);

    QString path() const { return mPath; }

private:
    explicit RecoveryFile(const QString &path);
    bool lock();

    QString mPath;
    QLockFile mLock;
};

class RecoveryWriter;

class RecoveryKeeper : public QObject {
    Q_OBJECT
public:
    using Forms = std::function<std::array<QString, flightplan::kForms>()>;

    // Keeps `forms` in a recovery file of this program's own in `folder`.
    RecoveryKeeper(const QString &folder, Forms forms, QObject *parent = nullptr);
    // Waits for the writes and removals already asked for.
    ~RecoveryKeeper() override;

    // The file this program writes, claimed at the first write (or
    // adopted); empty before.
    QString path() const;
    // Whether the forms hold something no file of the user's holds.
    bool hasUnsaved() const { return mUnsaved; }
    // Whether a write or a removal is still under way on the thread.
    bool busy() const { return mPending > 0; }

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
    // The forms were restored from a file left behind: it becomes this
    // program's recovery file, and the one it had goes.
    void adopt(std::unique_ptr<RecoveryFile> file);
    // What puts a written file in the old one's place, for the writes asked
    // from now on (QSaveFile::commit() when empty): tests hold a write
    // there.
    void setCommitStep(::flightplan::CommitStep step);

signals:
    // A recovery file could not be written: a sentence naming it and why.
    // Once, until a write succeeds again.
    void failed(const QString &sentence);
    // The thread finished what was asked of it (busy() is false).
    void settled();

    // Asks the thread (queued): put these forms in the file at path, or
    // remove it. Private in use: only the keeper asks.
    void writeRequested(const QString &path, const QStringList &texts, QPrivateSignal);
    void removeRequested(const QString &path, QPrivateSignal);

private:
    void remove();
    void done(bool written, const QString &reason);

    QString mFolder;
    Forms mForms;
    std::unique_ptr<RecoveryFile> mFile;
    // Files given up (for one adopted) whose removal is still under way:
    // held until it is done, so that no other program takes their number
    // in between.
    std::vector<std::unique_ptr<RecoveryFile>> mGivenUp;
    QTimer mTimer;
    QThread mThread;
    RecoveryWriter *mWriter = nullptr;
    int mPending = 0;
    bool mUnsaved = false;
    bool mChangedSinceWrite = false;
    bool mToldFailure = false;
};

} // namespace record
