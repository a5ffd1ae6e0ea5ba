// The flight the Telemetry window shows.

#include "flightlog/Flight.h"

#include "flightlog/Columns.h"

#include <algorithm>
#include <cmath>

namespace flightlog {

namespace {

// The plotted columns, with their state keys as QStrings.
struct Plotted {
    // Indexes both columns() and mSeries, which the constructor sizes to one series per column.
    int column;
    QString key;
};

const QList<Plotted> &plotted()
{
    // Built on first use: only columns with a group that hold a whole value (part < 0, not one of
    // the split "mpry" parts) are plotted.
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

Flight::Flight() : mSeries(columns().size()), mHeader(headerRow())
{
    const QList<Column> &all = columns();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].onCircle)
            mSeries[i].setCircle(kCircleLow, kCircleHigh);
}

void Flight::begin(qint64 startMs)
{
    mStartMs = startMs;
    // The old flight is only replaced when the first state arrives, so it stays shown until then.
    mNewFlightPending = true;
}

void Flight::addState(qint64 receivedMs, const telemetry::KeyTable &state)
{
    if (mNewFlightPending) {
        replaceWith(headerRow());
        mNewFlightPending = false;
    }
    // The same ms yield both the plotted time and the row's time_s, so a plotted point and its row
    // agree to the ms.
    const qint64 sinceStartMs = receivedMs - mStartMs;
    const double t = sinceStartMs / 1000.0;
    for (const Plotted &p : plotted()) {
        const auto found = state.constFind(p.key);
        bool ok = false;
        // A missing key or a value that is no number adds no point to that series.
        const double value = found == state.constEnd() ? 0 : found->toDouble(&ok);
        if (ok)
            mSeries[p.column].append(t, value);
    }
    // The row text is appended before endRow, which records the text's new size as this row's end.
    appendRow(mRowText, sinceStartMs, state);
    endRow(t);
}

void Flight::load(const Log &log)
{
    beginLoad(log.columns, log.headerText);
    for (const LogRow &row : log.rows)
        addLoadedRow(row.cells, row.text);
}

bool Flight::loadBytes(const QByteArray &bytes, qsizetype *rows, bool *cutOff, QString *reason,
                       const Progress &progress)
{
    LogHeader header;
    bool begun = false;
    QList<double> numbers;
    const auto add = [&](const QList<QByteArrayView> &cells, QByteArrayView text) {
        if (!begun) {
            beginLoad(header.columns, header.text);
            // Room for every row at once: growing step by step would copy
            // a long log's rows over and over.
            reserveRows(std::count(bytes.cbegin(), bytes.cend(), '\n'), bytes.size());
            numbers.resize(cells.size());
            begun = true;
        }
        // Only the cells plotted are read as numbers.
        numbers[0] = cellNumber(cells[0]);
        for (const auto &[series, cell] : std::as_const(mLoadedCells))
            numbers[cell] = cellNumber(cells[cell]);
        addLoadedRow(numbers, text);
    };
    if (!readLogRows(bytes, &header, add, cutOff, reason, progress)) {
        clear();
        return false;
    }
    // A log with a header but no rows still replaces the shown flight with its empty header.
    if (!begun)
        beginLoad(header.columns, header.text);
    *rows = mRowTimes.size();
    return true;
}

void Flight::beginLoad(const QStringList &columns, const QByteArray &headerText)
{
    replaceWith(headerText + "\r\n");
    mNewFlightPending = false;
    mLoadedCells.clear();
    for (const Plotted &p : plotted()) {
        const qsizetype cell = columns.indexOf(QString(flightlog::columns()[p.column].name));
        // Index 0 is time_s and -1 means the header lacks the column; either way that series stays
        // empty.
        if (cell > 0)
            mLoadedCells.append({p.column, int(cell)});
    }
}

void Flight::reserveRows(qsizetype rows, qsizetype textBytes)
{
    mRowTimes.reserve(rows);
    mRowEnds.reserve(rows);
    mRowText.reserve(textBytes + rows);
    for (const auto &[series, cell] : std::as_const(mLoadedCells))
        mSeries[series].reserve(rows);
}

void Flight::addLoadedRow(const QList<double> &cells, QByteArrayView text)
{
    // A row without cells gets a NaN time.
    const double t = cells.value(0, std::nan(""));
    for (const auto &[series, cell] : mLoadedCells)
        mSeries[series].append(t, cells[cell]);
    mRowText.append(text);
    mRowText.append("\r\n");
    endRow(t);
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
    mRowText.clear();
    mRowEnds.clear();
    // Starting from 0 means negative times never become mLastTime.
    mLastTime = 0;
}

void Flight::endRow(double t)
{
    mRowTimes.append(t);
    mRowEnds.append(mRowText.size());
    // The largest time, not the last row's: a loaded file's times may be out of order.
    if (t > mLastTime)
        mLastTime = t;
}

QByteArray Flight::csvBetween(double t0, double t1) const
{
    QByteArray out = mHeader;
    // Every row is looked at: times read from a file need not be in order.
    for (qsizetype i = 0; i < mRowTimes.size(); ++i) {
        // A NaN time fails both comparisons, so its row is never copied.
        if (mRowTimes[i] >= t0 && mRowTimes[i] <= t1) {
            // Row i's text is [mRowEnds[i-1], mRowEnds[i]); with ends 10 and 25, row 1 is bytes 10
            // to 24.
            const qsizetype start = i > 0 ? mRowEnds[i - 1] : 0;
            out.append(mRowText.constData() + start, mRowEnds[i] - start);
        }
    }
    return out;
}

} // namespace flightlog
