#pragma once
// Writes a flight's commands file (Commands.h) as the flight log is
// written: the controller hands it the link's reports from Connect on;
// rows wait in memory until start() names the file (beside the flight
// log, once that has begun), and then go to the file every
// kFlushIntervalMs, so a crash loses at most the rows of that interval
// and the commands still waiting for their answers. A file that cannot be
// made or written is told once through failed(); the flight goes on.

#include "flightlog/Commands.h"

#include <QFile>
#include <QObject>
#include <QTimer>

namespace flightlog {

class CommandLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 500;

    explicit CommandLog(QObject *parent = nullptr);
    ~CommandLog() override;   // ends a log that runs

    // A new flight: rows of an earlier one that were never written go.
    void begin();
    // The file to write, made now (replaced when it exists), with the rows
    // so far. False, and failed(), when it cannot be made.
    bool start(const QString &path);
    // Every command still waiting is written as unanswered ("ended"), and
    // the file is closed.
    void stop();
    bool isWriting() const { return mFile.isOpen(); }
    QString path() const { return mFile.fileName(); }

    // The reports, as CommandRows takes them.
    CommandRows &rows() { return mRows; }
    // Writes what is ready now (the timer does it too).
    void flush();

signals:
    void failed(const QString &sentence);

private:
    void fail(const QString &sentence);

    CommandRows mRows;
    QFile mFile;
    QTimer mTimer;
    bool mFailed = false;
};

} // namespace flightlog
