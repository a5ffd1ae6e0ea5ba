#pragma once
// One flight as the Telemetry window shows it, live or read from a log:
// a Series per plotted quantity, and the flight's CSV rows for exporting
// a stretch of it. No widgets; the window draws from it.
//
// Times are in seconds: for a live flight since begin() (the log's
// time_s), for a read log its time_s column.

#include "flightlog/Csv.h"
#include "flightlog/Series.h"
#include "link/TelemetryDecoder.h"

#include <QByteArray>
#include <QList>

namespace flightlog {

class Flight {
public:
    Flight();

    // A live flight begins at startMs (ms since the epoch). The flight
    // shown so far stays until the first state of the new one arrives, so
    // a Connect without a drone leaves the last flight to look at.
    void begin(qint64 startMs);
    // One state received at receivedMs (ms since the epoch).
    void addState(qint64 receivedMs, const telemetry::KeyTable &state);
    // Shows a log read from a file instead; its columns are matched to the
    // quantities by name, so a log with fewer columns fills fewer series.
    void load(const Log &log);
    void clear();

    // The series of columns()[column]; empty for a column that is not
    // plotted (Group::None).
    const Series &series(int column) const { return mSeries[column]; }
    bool isEmpty() const { return mRowTimes.isEmpty(); }
    // The latest time of any row; 0 when there is none.
    double lastTime() const { return mLastTime; }

    // The CSV of the rows with a time in [t0, t1]: the header, then those
    // rows as they were written (or read), in order.
    QByteArray csvBetween(double t0, double t1) const;

private:
    void replaceWith(const QByteArray &header);
    void addRow(double t, QByteArray text);

    QList<Series> mSeries;          // one per column of columns()
    QByteArray mHeader;             // with its line end
    QList<double> mRowTimes;
    QList<QByteArray> mRows;        // without line ends
    double mLastTime = 0;
    qint64 mStartMs = 0;
    bool mNewFlightPending = false;
};

} // namespace flightlog
