// Saving and opening flight plan files.

#include "record/FlightPlanFile.h"

#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

namespace fp = record::flightplan;

namespace flightplan {

namespace {

CommitStep gCommit;

bool commit(QSaveFile &file)
{
    return gCommit ? gCommit(file) : file.commit();
}

// Waits, serving timers and sockets (playback, telemetry) but not the
// user, who would otherwise start another save inside this one.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void setCommitStep(CommitStep step)
{
    gCommit = std::move(step);
}

bool saveFile(const QString &path, const std::array<QString, fp::kForms> &texts, QString *reason)
{
    const QByteArray bytes = fp::build(texts);
    for (int attempt = 1;; ++attempt) {
        // Written beside the old file and put in its place only when
        // complete: a failed save leaves the old flight plan as it was. A
        // QSaveFile commits once, so each attempt writes anew.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            *reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        if (commit(file))
            return true;
        if (attempt == kCommitAttempts) {
            *reason = QStringLiteral("%1 (tried %2 times: another program may be holding the file)")
                          .arg(file.errorString())
                          .arg(kCommitAttempts);
            return false;
        }
        pause(kCommitRetryPauseMs);
    }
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
