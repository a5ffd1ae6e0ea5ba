#pragma once
// Opens saved flight logs away from the caller's thread: a log of tens of
// megabytes takes seconds to read and parse, and the thread that asks for
// it (the windows', which also paces the sticks and the playback) must not
// stop meanwhile.
//
// A worker object on a thread of its own reads the file (readLogBytes())
// and makes the Flight to show from it (Flight::loadBytes()); requests
// reach it and its results come back through typed queued connections. The caller
// gets progressed() now and then, and then loaded() or failed(), on its
// own thread. One log at a time: a newer load() or cancel() abandons the
// read that runs, which then stops at its next progress report and tells
// nothing.

#include "flightlog/Flight.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace flightlog {

// A log read and ready to show.
struct LoadedLog {
    QString path;
    Flight flight;
    qsizetype rows = 0;
    // The file ended inside a row (a crash while writing): left out.
    bool cutOff = false;
};

class LogLoader : public QObject {
    Q_OBJECT
public:
    explicit LogLoader(QObject *parent = nullptr);
    // Abandons a read that runs, lets the worker free what it was handed,
    // and waits for its thread to end.
    ~LogLoader() override;

    // Starts reading the log at path.
    void load(const QString &path);
    // Abandons the read that runs, if any.
    void cancel();
    // A read runs that has not reported its end yet.
    bool isLoading() const { return mLoading; }

    // Frees a flight shown before, on the worker's thread: freeing a long
    // one takes tens of milliseconds the caller's thread has not got.
    void dispose(std::unique_ptr<Flight> flight);

signals:
    // How far the read is, 0 to 100; each value once at most, rising.
    void progressed(int percent);
    // The log was read; `log` is the caller's to keep.
    void loaded(std::shared_ptr<flightlog::LoadedLog> log);
    // The log could not be read: a sentence saying why.
    void failed(const QString &path, const QString &reason);

    // To the worker: read the log at path as request `id`; free `flight`,
    // which the worker takes over.
    void readRequested(quint64 id, const QString &path, QPrivateSignal);
    void disposeRequested(flightlog::Flight *flight, QPrivateSignal);
    // To the worker: end, after what was asked before.
    void stopRequested(QPrivateSignal);

private:
    void onProgressed(quint64 id, int percent);
    void onFinished(quint64 id, const QString &path,
                    const std::shared_ptr<flightlog::LoadedLog> &log, const QString &reason);

    QThread mThread;
    // The newest request; the worker checks it to see it is abandoned.
    std::shared_ptr<std::atomic<quint64>> mLatest;
    quint64 mNextId = 1;
    bool mLoading = false;
};

} // namespace flightlog
