#pragma once
// One plotted quantity over a flight: (time, value) points, appended in
// time order, and the few of them a plot needs for its pixels.
//
// Appending costs the same early and late in a flight. pointsToDraw()
// visits per pixel column a bounded number of points (a binary search and
// the min/max of blocks of kBlock points), so drawing an hour costs about
// what drawing a minute does.

#include <QList>
#include <QPointF>

namespace flightlog {

class Series {
public:
    // Points per block whose min and max are kept as they arrive.
    static constexpr qsizetype kBlock = 64;

    // A point at time t (s) with value v. Times never go back: a t before
    // the last point's is taken as the last point's time. Non-finite t or
    // v is no point and is dropped.
    void append(double t, double v);
    void clear();

    qsizetype size() const { return mTimes.size(); }
    bool isEmpty() const { return mTimes.isEmpty(); }
    QPointF at(qsizetype i) const { return {mTimes[i], mValues[i]}; }
    // The first and last point's time; NaN when empty.
    double firstTime() const;
    double lastTime() const;

    // The points that draw [t0, t1] on `columns` pixel columns exactly as
    // all points would: per column the first, the lowest, the highest and
    // the last point, in time order, without repeats; plus the last point
    // before t0 and the first after t1, so the line runs to the edges.
    // Empty when columns < 1 or t1 < t0.
    QList<QPointF> pointsToDraw(double t0, double t1, int columns) const;

    // The value of the last point at or before t; NaN when there is none.
    double valueAt(double t) const;

private:
    struct Block {
        qsizetype lowest = 0;    // index of the block's lowest value
        qsizetype highest = 0;   // index of its highest
    };
    // Index of the first point at or after t, searching from `from`.
    qsizetype firstAtOrAfter(double t, qsizetype from = 0) const;
    // Indices of the lowest and highest value among points [from, to).
    void extremes(qsizetype from, qsizetype to, qsizetype *lowest, qsizetype *highest) const;

    QList<double> mTimes;
    QList<double> mValues;
    QList<Block> mBlocks;   // block b covers points [b * kBlock, (b + 1) * kBlock)
};

} // namespace flightlog
