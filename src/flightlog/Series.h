#pragma once
// One plotted quantity over a flight: (time, value) points, appended in
// time order, and the few of them a plot needs for its pixels.
//
// Appending costs the same early and late in a flight. pointsToDraw()
// returns at most two points per pixel column and visits per column a
// bounded number of points (a galloping search and the min/max of blocks
// of kBlock points), so drawing an hour costs about what drawing a minute
// does.
//
// A quantity on a circle (the yaw, from -180° to 180°) is reduced as the
// angle turned, unwrapped, and drawn folded back onto the circle: where it
// passes an end, the line breaks there and comes back at the other end,
// rather than crossing the whole plot.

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
    // Makes the values lie on a circle from `low` to `high` (low < high),
    // before any point is appended: a step between neighbours of more
    // than half the circle goes past an end rather than back across it.
    // clear() keeps it.
    void setCircle(double low, double high);
    bool isCircle() const { return mPeriod > 0; }
    void clear();
    // Room for `points` points in all, so that appending them copies
    // nothing.
    void reserve(qsizetype points);

    qsizetype size() const { return mTimes.size(); }
    bool isEmpty() const { return mTimes.isEmpty(); }
    QPointF at(qsizetype i) const { return {mTimes[i], mValues[i]}; }
    // The first and last point's time; NaN when empty.
    double firstTime() const;
    double lastTime() const;

    // The points that draw [t0, t1] on `columns` pixel columns as all
    // points would, in time order, each once: per column its lowest and
    // its highest point (a line through them covers the column's pixels
    // from the lowest value to the highest); the first and the last point
    // inside the stretch; and the last point before t0 and the first after
    // t1, so the line runs on to the edges. Of a run of points at one value
    // only the first and the last are kept: those between draw nothing the
    // line between those two does not. Empty when columns < 1 or t1 < t0.
    //
    // On a circle, lowest and highest are those of the angle turned, and
    // where the line between two of these points passes an end of the
    // circle it gets three points at the time it passes: the end it
    // leaves by, a point with a NaN value (a break in the line), and the
    // other end. Two such breaks at most between two points: more would
    // fall within a pixel.
    QList<QPointF> pointsToDraw(double t0, double t1, int columns) const;

    // The value of the last point at or before t; NaN when there is none.
    double valueAt(double t) const;

private:
    // The values are kept beside the indices: a long stretch reads the
    // blocks one after the other, not the points they name all over.
    struct Block {
        qsizetype lowest = 0;    // index of the block's lowest value
        qsizetype highest = 0;   // index of its highest
        double low = 0;          // the values there
        double high = 0;
    };
    // Index of the first point at or after t, searching from `from`.
    qsizetype firstAtOrAfter(double t, qsizetype from = 0) const;
    // Index of the first point after t (at or after t with orAt), searched
    // from `from` outward, for a t near the point at `from`.
    qsizetype firstAfterFrom(double t, qsizetype from, bool orAt) const;
    // Indices of the lowest and highest value among points [from, to).
    void extremes(qsizetype from, qsizetype to, qsizetype *lowest, qsizetype *highest) const;
    // The value the line is reduced by: the angle turned, on a circle.
    double lineValue(qsizetype i) const { return isCircle() ? mTurned[i] : mValues[i]; }
    // Appends point i, and before it the breaks where the line from the
    // last point there passes an end of the circle.
    void appendFolded(QList<QPointF> &points, qsizetype from, qsizetype i) const;

    QList<double> mTimes;
    QList<double> mValues;
    QList<double> mTurned;   // on a circle: the values unwrapped, from the first
    double mLow = 0;         // the circle's ends
    double mPeriod = 0;      // its length; 0: no circle
    QList<Block> mBlocks;   // block b covers points [b * kBlock, (b + 1) * kBlock)
};

} // namespace flightlog
