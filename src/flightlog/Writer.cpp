// Writing the flight log file.

#include "flightlog/Writer.h"

#include "flightlog/Csv.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace flightlog {

// The timer is wired once here and only runs between a successful open() and stop() or fail();
// each timeout calls flush().
Writer::Writer(const QString &folder, QObject *parent) : QObject(parent), mFolder(folder)
{
    mTimer.setInterval(kFlushIntervalMs);
    connect(&mTimer, &QTimer::timeout, this, &Writer::flush);
}

Writer::~Writer()
{
    stop();
}

QString Writer::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("FlightLogs"));
}

bool Writer::start(const QDateTime &startedAt)
{
    return start(startedAt, startedAt.toMSecsSinceEpoch());
}

bool Writer::start(const QDateTime &namedAt, qint64 startMs)
{
    // Ending the running log first writes its waiting rows to its own file before mFile is reused
    // for the new one.
    stop();
    QDir folder(mFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        fail(QStringLiteral("The flight log folder \"%1\" could not be created, so this flight "
                            "is not logged.")
                 .arg(QDir::toNativeSeparators(mFolder)));
        return false;
    }
    // Names 1 to kMaxLogsPerSecond are tried in turn; NewOnly makes open() fail rather than
    // overwrite, should a file of that name appear after the check.
    for (int n = 1; n <= kMaxLogsPerSecond; ++n) {
        const QString path = folder.filePath(fileName(namedAt, n));
        if (!QFileInfo::exists(path))
            return open(path, QIODevice::NewOnly, startMs);
    }
    fail(QStringLiteral("The flight log \"%1\" could not be created (%2 logs were started in "
                        "that second already), so this flight is not logged.")
             .arg(QDir::toNativeSeparators(folder.filePath(fileName(namedAt))))
             .arg(kMaxLogsPerSecond));
    return false;
}

bool Writer::startFile(const QString &path, qint64 startMs)
{
    stop();
    return open(path, QIODevice::Truncate, startMs);
}

bool Writer::open(const QString &path, QIODevice::OpenMode mode, qint64 startMs)
{
    mFile.setFileName(path);
    // Unbuffered: the rows wait in mPending, one buffer is enough, and a
    // failed write shows at once.
    if (!mFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode)) {
        fail(QStringLiteral("The flight log \"%1\" could not be created (%2), so this flight "
                            "is not logged.")
                 .arg(QDir::toNativeSeparators(path), mFile.errorString()));
        return false;
    }
    // mWriting must be true before this flush(), which does nothing otherwise; a failed header
    // write goes through fail(), which clears mWriting, so it ends here without started().
    mWriting = true;
    mStartMs = startMs;
    // The header at once: a log cut short right away still opens.
    mPending = headerRow();
    flush();
    if (!mWriting)
        return false;
    mTimer.start();
    emit started(path);
    return true;
}

void Writer::append(qint64 receivedMs, const telemetry::KeyTable &state)
{
    // Rows hold the time since the start: receivedMs 12500 with mStartMs 10000 is written as 2500
    // ms.
    if (mWriting)
        appendRow(mPending, receivedMs - mStartMs, state);
}

void Writer::flush()
{
    if (!mWriting || mPending.isEmpty())
        return;
    const qint64 written = mFile.write(mPending);
    // A short write counts as a failure as much as -1 does; what was not written is dropped with
    // the rest.
    if (written != mPending.size()) {
        fail(QStringLiteral("The flight log \"%1\" could not be written (%2), so the rest of "
                            "this flight is not logged.")
                 .arg(QDir::toNativeSeparators(mFile.fileName()), mFile.errorString()));
        return;
    }
    // Keeps its capacity: the next interval's rows fit without growing.
    mPending.resize(0);
}

void Writer::stop()
{
    if (!mWriting)
        return;
    flush();
    mTimer.stop();
    mFile.close();
    mWriting = false;
}

void Writer::fail(const QString &sentence)
{
    // No flush here: the waiting rows are dropped, and the state is cleared before failed() so
    // that a handler may start a new log.
    mTimer.stop();
    mFile.close();
    mPending.clear();
    mWriting = false;
    emit failed(sentence);
}

} // namespace flightlog
