#pragma once
// Reading and writing flight plan files. Needs no window: the dialogs and
// the warnings live with the Record & Play window.

#include "record/FlightPlan.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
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

// Writes the six texts as a flight plan file, once. The new file is
// written beside the old one and takes its place only once complete, so a
// failed or interrupted save leaves the old file whole. False, with the
// reason, when the file could not be written or put in place (SaveJob
// tries again when the replacement is refused).
bool saveFile(const QString &path, const std::array<QString, record::flightplan::kForms> &texts,
              QString *reason);

// A save that tries again: when the replacement is refused, the new file
// is written again and put in place again, up to kCommitAttempts times,
// kCommitRetryPauseMs apart, as saveFile() does each time. The first
// attempt runs in start(); the later ones run from a timer, so the
// caller's event loop goes on between them, the user's input included:
// nothing waits for a file another program holds. The texts are those of
// the moment the job was made.
class SaveJob : public QObject {
    Q_OBJECT
public:
    SaveJob(const QString &path, const std::array<QString, record::flightplan::kForms> &texts,
            QObject *parent = nullptr);
    // A job still waiting to try again makes its remaining attempts at
    // once, waiting between them: a program that ends right after a save
    // still saves. Nothing is reported then.
    ~SaveJob() override;

    // The first attempt; finished() comes from within it when that one
    // settles the save (saved, or a failure that is no refusal). False
    // when it failed for good; true when saved or waiting to try again.
    bool start();
    // Drops the attempts still to come and reports nothing: for a newer
    // save of the same file, which holds newer texts.
    void abandon();

    QString path() const { return mPath; }
    // Waiting to try again.
    bool isWaiting() const { return mRetry.isActive(); }

signals:
    // Once: saved, or not, with the reason.
    void finished(bool saved, const QString &reason);

private:
    bool attempt();

    QString mPath;
    QByteArray mBytes;
    int mAttempts = 0;
    QTimer mRetry;
};

// The step that puts a written file in the old one's place: by default
// QSaveFile::commit(), which syncs it first. Tests replace it to refuse
// some attempts; an empty function brings the default back. A step that
// returns false without committing leaves the written file to be
// discarded.
using CommitStep = std::function<bool(QSaveFile &file)>;
void setCommitStep(CommitStep step);

// One write of bytes as the file at path, as a save attempt makes it
// (beside the old file, synced and put in its place only when whole), with
// a commit step of the caller's own (QSaveFile::commit() when empty), not
// the one above: for writers on other threads. False, with the reason,
// when it failed.
bool writeWhole(const QString &path, const QByteArray &bytes, const CommitStep &commit, QString *reason);

// The whole file's bytes in `bytes`; false, with the reason, when it cannot
// be read.
bool readFile(const QString &path, QByteArray *bytes, QString *reason);

} // namespace flightplan
