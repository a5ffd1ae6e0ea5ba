#pragma once
// The flight log writer: from start() to stop(), every state it is handed
// becomes one row of a CSV file (Csv.h), one file per flight.
//
// Cheap per state: a row is formatted into memory and nothing else; the
// rows are written to the file, kept open for the flight, every
// kFlushIntervalMs by a timer on the caller's thread, so a crash loses at
// most the rows of that last interval. A folder or file that cannot be
// made, or a write that fails (a full disk), is reported once through
// failed(); the log ends there, further states are dropped quietly, and
// the caller's flight goes on.

#include "link/TelemetryDecoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

namespace flightlog {

class Writer : public QObject {
    Q_OBJECT
public:
    // Rows wait in memory at most this long (plus the event loop's delay).
    static constexpr int kFlushIntervalMs = 500;
    // How many logs may start in the same second before start() gives up.
    static constexpr int kMaxLogsPerSecond = 99;

    // Logs go to `folder`, made when the first log starts.
    explicit Writer(const QString &folder = defaultFolder(), QObject *parent = nullptr);
    // Writes what waits and closes the file.
    ~Writer() override;

    // "FlightLogs" in the user's documents folder.
    static QString defaultFolder();
    // Where the next log goes.
    void setFolder(const QString &folder) { mFolder = folder; }

    // Ends a log that runs, then begins a new one named by the local time
    // startedAt (fileName() in Csv.h; never an existing file's name), its
    // time_s counted from startedAt. Emits started() with the path, or
    // failed() and returns false.
    bool start(const QDateTime &startedAt = QDateTime::currentDateTime());
    // The same with time_s counted from startMs, on the clock append()'s
    // receivedMs come from (one that only moves on, so a clock change
    // during the flight moves no time): the wall clock only names the file.
    bool start(const QDateTime &namedAt, qint64 startMs);
    // The same with the file chosen by the caller (replaced when it
    // exists); startMs is the log's start in ms since the epoch.
    bool startFile(const QString &path, qint64 startMs);

    // One state, received at receivedMs (ms on the clock of the start;
    // only the difference is written). Nothing happens while no log runs.
    void append(qint64 receivedMs, const telemetry::KeyTable &state);

    // Writes what waits and ends the log; nothing when none runs.
    void stop();

    bool isWriting() const { return mWriting; }
    // The file of the log that runs or ran last; empty before any.
    QString path() const { return mFile.fileName(); }

signals:
    // Once per log, when its file was created.
    void started(const QString &path);
    // Once per log at most: a plain sentence naming the file or folder and
    // the reason. The log has ended.
    void failed(const QString &sentence);

private:
    bool open(const QString &path, QIODevice::OpenMode mode, qint64 startMs);
    void flush();
    void fail(const QString &sentence);

    QString mFolder;
    QFile mFile;
    QByteArray mPending;
    QTimer mTimer;
    qint64 mStartMs = 0;
    bool mWriting = false;
};

} // namespace flightlog
