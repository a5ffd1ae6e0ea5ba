// The flight the Telemetry window shows.

#include "flightlog/Flight.h"

#include "flightlog/Columns.h"

#include <cmath>

namespace flightlog {

namespace {

// The plotted columns, with their state keys as QStrings.
struct Plotted {
    int column;
    QString key;
};

const QList<Plotted> &plotted()
{
    static const QList<Plotted> list = [] {
        QList<Plotted> out;
        const QList<Column> &all = columns();
        for (int i = 0; i < int(all.size()); ++i)
            if (all[i].group != Group::None && all[i].part < 0)
                out << Plotted{i, QString(all[i].key)};
        return out;
    }();
    return list;
}

} // namespace

Flight::Flight() : mSeries(columns().size()), mHeader(headerRow()) {}

void Flight::begin(qint64 startMs)
{
    mStartMs = startMs;
    mNewFlightPending = true;
}

void Flight::addState(qint64 receivedMs, const telemetry::KeyTable &state)
{
    if (mNewFlightPending) {
        replaceWith(headerRow());
        mNewFlightPending = false;
    }
    const qint64 sinceStartMs = receivedMs - mStartMs;
    const double t = sinceStartMs / 1000.0;
    for (const Plotted &p : plotted()) {
        const auto found = state.constFind(p.key);
        bool ok = false;
        const double value = found == state.constEnd() ? 0 : found->toDouble(&ok);
        if (ok)
            mSeries[p.column].append(t, value);
    }
    QByteArray row;
    appendRow(row, sinceStartMs, state);
    row.chop(2);   // the line end
    addRow(t, std::move(row));
}

void Flight::load(const Log &log)
{
    replaceWith(log.headerText + "\r\n");
    mNewFlightPending = false;
    QList<std::pair<int, int>> matched;   // (series, cell)
    for (const Plotted &p : plotted()) {
        const qsizetype cell = log.columns.indexOf(QString(columns()[p.column].name));
        if (cell > 0)
            matched.append({p.column, int(cell)});
    }
    for (const LogRow &row : log.rows) {
        const double t = row.cells.value(0, std::nan(""));
        for (const auto &[series, cell] : matched)
            mSeries[series].append(t, row.cells[cell]);
        addRow(t, row.text);
    }
}

void Flight::clear()
{
    replaceWith(headerRow());
    mNewFlightPending = false;
}

void Flight::replaceWith(const QByteArray &header)
{
    for (Series &series : mSeries)
        series.clear();
    mHeader = header;
    mRowTimes.clear();
    mRows.clear();
    mLastTime = 0;
}

void Flight::addRow(double t, QByteArray text)
{
    mRowTimes.append(t);
    mRows.append(std::move(text));
    if (t > mLastTime)
        mLastTime = t;
}

QByteArray Flight::csvBetween(double t0, double t1) const
{
    QByteArray out = mHeader;
    // Every row is looked at: a clock set back during a live flight
    // leaves the times out of order.
    for (qsizetype i = 0; i < mRows.size(); ++i) {
        if (mRowTimes[i] >= t0 && mRowTimes[i] <= t1) {
            out += mRows[i];
            out += "\r\n";
        }
    }
    return out;
}

} // namespace flightlog
