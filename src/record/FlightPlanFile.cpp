// Saving and opening flight plan files.

#include "record/FlightPlanFile.h"

#include <QFile>
#include <QSaveFile>
#include <QThread>

namespace fp = record::flightplan;

namespace flightplan {

namespace {

CommitStep gCommit;

// Refused: written, but putting it in the old file's place was refused
// (another program holds the file); the written copy is discarded.
enum class SaveOutcome { Saved, Failed, Refused };

// One attempt at writing the bytes as the file at path, put in place by
// `commit` (QSaveFile::commit() when empty); the reason is set unless
// Saved.
SaveOutcome writeOnce(const QString &path, const QByteArray &bytes, const CommitStep &commit, QString *reason)
{
    // Written beside the old file and put in its place only when
    // complete: a failed save leaves the old flight plan as it was. A
    // QSaveFile commits once, so each attempt writes anew.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return SaveOutcome::Failed;
    }
    if (commit ? commit(file) : file.commit())
        return SaveOutcome::Saved;
    *reason = file.errorString();
    return SaveOutcome::Refused;
}

SaveOutcome writeOnce(const QString &path, const QByteArray &bytes, QString *reason)
{
    return writeOnce(path, bytes, gCommit, reason);
}

} // namespace

void setCommitStep(CommitStep step)
{
    gCommit = std::move(step);
}

bool writeWhole(const QString &path, const QByteArray &bytes, const CommitStep &commit, QString *reason)
{
    return writeOnce(path, bytes, commit, reason) == SaveOutcome::Saved;
}

bool saveFile(const QString &path, const std::array<QString, fp::kForms> &texts, QString *reason)
{
    return writeOnce(path, fp::build(texts), reason) == SaveOutcome::Saved;
}

SaveJob::SaveJob(const QString &path, const std::array<QString, fp::kForms> &texts,
                 QObject *parent)
    : QObject(parent), mPath(path), mBytes(fp::build(texts))
{
    mRetry.setSingleShot(true);
    mRetry.setInterval(kCommitRetryPauseMs);
    connect(&mRetry, &QTimer::timeout, this, &SaveJob::attempt);
}

SaveJob::~SaveJob()
{
    if (!mRetry.isActive())
        return;
    mRetry.stop();
    QString reason;
    while (mAttempts < kCommitAttempts) {
        QThread::msleep(kCommitRetryPauseMs);
        ++mAttempts;
        if (writeOnce(mPath, mBytes, &reason) != SaveOutcome::Refused)
            return;
    }
}

bool SaveJob::start()
{
    return attempt();
}

void SaveJob::abandon()
{
    mRetry.stop();
    mAttempts = kCommitAttempts;
}

bool SaveJob::attempt()
{
    QString reason;
    ++mAttempts;
    switch (writeOnce(mPath, mBytes, &reason)) {
    case SaveOutcome::Saved:
        emit finished(true, QString());
        return true;
    case SaveOutcome::Failed:
        emit finished(false, reason);
        return false;
    case SaveOutcome::Refused:
        break;
    }
    if (mAttempts < kCommitAttempts) {
        mRetry.start();
        return true;
    }
    emit finished(false, QStringLiteral("%1 (tried %2 times: another program may be holding the file)")
                             .arg(reason)
                             .arg(kCommitAttempts));
    return false;
}

bool readFile(const QString &path, QByteArray *bytes, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    // In pieces: a pipe or a device reports no size.
    QByteArray read;
    for (;;) {
        const QByteArray piece = file.read(1024 * 1024);
        if (piece.isEmpty())
            break;
        read += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    *bytes = std::move(read);
    return true;
}

} // namespace flightplan
