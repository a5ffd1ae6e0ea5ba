#pragma once
// The flight log's CSV: one header row, then one row per state datagram,
// rows ending with CR LF, text in UTF-8 without a byte order mark.
//
//   time_s,mid,x,y,z,mpry_pitch,mpry_roll,mpry_yaw,pitch,...,agz
//   0.105,-1,0,0,0,0,0,0,0,...,-999.00
//
// time_s is the receive time in seconds since the log began (Connect),
// with exactly three decimals (ms); it is negative only if the clock the
// receive times come from went back (the wall clock can, a steady clock
// cannot). The other cells are the state's values exactly as the drone
// sent them; a key the datagram lacks leaves its cell empty, and a value
// holding ",", a double quote, CR or LF is quoted with its quotes
// doubled. Keys outside the table of columns are not logged.

#include "link/TelemetryDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace flightlog {

// The header row, CR LF included.
QByteArray headerRow();

// Appends the row of one state, CR LF included. sinceStartMs is the
// receive time in ms since the log began. "mpry" is split at its first
// two ","; a further "," stays in the yaw part, so no text is lost.
void appendRow(QByteArray &out, qint64 sinceStartMs, const telemetry::KeyTable &state);

// Appends one cell, quoted when its text needs it.
void appendCell(QByteArray &out, QStringView text);

// Appends a time in ms as seconds with exactly three decimals, as time_s
// is written ("12.305", "-0.004").
void appendSeconds(QByteArray &out, qint64 ms);

// The name of the log started at that local time:
// "Flight 2026-12-13 18-45-02.csv", or with " (n)" before ".csv" for the
// nth log started in the same second (n >= 2). Only characters every
// file system takes.
QString fileName(const QDateTime &startedAt, int n = 1);

// ---- reading a log back -------------------------------------------------

struct LogRow {
    // One number per column, the time first: NaN for an empty cell, a cell
    // that is not a finite decimal number, and a column the row lacks.
    QList<double> cells;
    QByteArray text;   // the row as it stands in the file, without its line end
};

struct Log {
    QStringList columns;    // the header's cells, "time_s" first
    QByteArray headerText;  // the header as it stands, without its line end
    QList<LogRow> rows;
    // The file ended inside a row (a crash while writing): that row was
    // left out.
    bool cutOff = false;
};

// The largest file that is opened: some 9 hours of states at 10 a second,
// far more than a battery flies. Larger files would take gigabytes.
inline constexpr qint64 kMaxLogFileSize = 64LL * 1024 * 1024;

// Told now and then how much of a long read is done, as a share from 0
// to 1; returning false stops the read, which then fails with an empty
// reason. Called on the reading thread.
using Progress = std::function<bool(double done)>;

// A log's header row.
struct LogHeader {
    QStringList columns;    // its cells, "time_s" first
    QByteArray text;        // as it stands, without its line end
};
// One complete row: its cells, unquoted, as many as the header has (a
// cell the row lacks is empty), and the row's text without its line end.
// Both are valid during the call only.
using RowSink = std::function<void(const QList<QByteArrayView> &cells, QByteArrayView text)>;

// A cell's number: NaN for an empty cell and one that is not a finite
// decimal number.
double cellNumber(QByteArrayView cell);

// A cell's text as written: a U+FEFF at its start is part of the text (a
// byte order mark is the file's, at its first byte only).
QString cellText(QByteArrayView cell);

// Reads a log's bytes, handing each complete row to `row` in order. Rows
// end with LF or CR LF; a row the bytes end in without a line end is
// incomplete: left out, and *cutOff set. Blank lines are skipped; a byte
// order mark in front is allowed. False, with the reason, when the first
// row does not start with the column "time_s".
bool readLogRows(const QByteArray &bytes, LogHeader *header, const RowSink &row, bool *cutOff,
                 QString *reason, const Progress &progress = {});

// The same, every row kept in `log`.
bool parseLog(const QByteArray &bytes, Log *log, QString *reason, const Progress &progress = {});

// A log file's bytes; false, with the reason, when it cannot be read, is
// no regular file, or is larger than kMaxLogFileSize.
bool readLogBytes(const QString &path, QByteArray *bytes, QString *reason,
                  const Progress &progress = {});

// Reads the file; false, with the reason, when it cannot be read, is
// larger than kMaxLogFileSize, or is no flight log. `progress` hears of
// the reading and the parsing together.
bool readLogFile(const QString &path, Log *log, QString *reason, const Progress &progress = {});

} // namespace flightlog
