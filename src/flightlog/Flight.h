#pragma once
// One flight as the Telemetry window shows it, live or read from a log:
// a Series per plotted quantity, and the flight's CSV rows for exporting
// a stretch of it. No widgets; the window draws from it.
//
// Times are in seconds: for a live flight since begin() (the log's
// time_s), for a read log its time_s column. A live flight's times are
// differences of the ms it is handed, which come from a steady clock:
// they are never taken for dates.
//
// A Flight belongs to one thread at a time: one may be made from a log on
// a worker thread and then handed to the window's.

#include "flightlog/Csv.h"
#include "flightlog/Series.h"
#include "link/TelemetryDecoder.h"

#include <QByteArray>
#include <QList>

namespace flightlog {

class Flight {
public:
    Flight();

    // A live flight begins at startMs (ms on the clock its states' times
    // come from; only differences are taken, never dates). The flight
    // shown so far stays until the first state of the new one arrives, so
    // a Connect without a drone leaves the last flight to look at.
    void begin(qint64 startMs);
    // One state received at receivedMs (ms of the clock begin() had).
    void addState(qint64 receivedMs, const telemetry::KeyTable &state);
    // Shows a log read from a file instead; its columns are matched to the
    // quantities by name, so a log with fewer columns fills fewer series.
    void load(const Log &log);
    // The same straight from a log file's bytes (readLogRows() in Csv.h),
    // with no Log in between: a long log is not held twice. False, with
    // the reason, when they hold no flight log, or (with an empty reason)
    // when `progress` stopped the read; the flight is empty then. *rows
    // counts the rows shown, *cutOff tells of a last row cut off.
    bool loadBytes(const QByteArray &bytes, qsizetype *rows, bool *cutOff, QString *reason,
                   const Progress &progress = {});
    void clear();

    // The series of columns()[column]; empty for a column that is not
    // plotted (Group::None).
    const Series &series(int column) const { return mSeries[column]; }
    bool isEmpty() const { return mRowTimes.isEmpty(); }
    // The latest time of any row; 0 when there is none.
    double lastTime() const { return mLastTime; }
    // Every row's time, in the order of the rows.
    const QList<double> &rowTimes() const { return mRowTimes; }

    // The CSV of the rows with a time in [t0, t1]: the header, then those
    // rows as they were written (or read), in order.
    QByteArray csvBetween(double t0, double t1) const;

private:
    // Starts a read log with these columns: which series each fills.
    void beginLoad(const QStringList &columns, const QByteArray &headerText);
    void addLoadedRow(const QList<double> &cells, QByteArrayView text);
    void reserveRows(qsizetype rows, qsizetype textBytes);
    void replaceWith(const QByteArray &header);
    void endRow(double t);

    QList<Series> mSeries;          // one per column of columns()
    QByteArray mHeader;             // with its line end
    QList<double> mRowTimes;
    // Every row's text with its line end, one after the other, and where
    // each ends: no allocation per row, and a long flight is freed at once.
    QByteArray mRowText;
    QList<qsizetype> mRowEnds;
    QList<std::pair<int, int>> mLoadedCells;   // (series, cell) of a read log
    double mLastTime = 0;
    qint64 mStartMs = 0;
    bool mNewFlightPending = false;
};

} // namespace flightlog
