// A plotted quantity's points and their reduction to the pixels.

#include "flightlog/Series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flightlog {

void Series::append(double t, double v)
{
    if (!std::isfinite(t) || !std::isfinite(v))
        return;
    if (!mTimes.isEmpty() && t < mTimes.last())
        t = mTimes.last();
    const qsizetype i = mTimes.size();
    mTimes.append(t);
    mValues.append(v);
    if (i % kBlock == 0) {
        mBlocks.append(Block{i, i});
        return;
    }
    Block &block = mBlocks.last();
    if (v < mValues[block.lowest])
        block.lowest = i;
    if (v > mValues[block.highest])
        block.highest = i;
}

void Series::clear()
{
    mTimes.clear();
    mValues.clear();
    mBlocks.clear();
}

double Series::firstTime() const
{
    return mTimes.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : mTimes.first();
}

double Series::lastTime() const
{
    return mTimes.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : mTimes.last();
}

qsizetype Series::firstAtOrAfter(double t, qsizetype from) const
{
    return std::lower_bound(mTimes.cbegin() + from, mTimes.cend(), t) - mTimes.cbegin();
}

void Series::extremes(qsizetype from, qsizetype to, qsizetype *lowest, qsizetype *highest) const
{
    qsizetype lo = from, hi = from;
    const auto take = [&](qsizetype low, qsizetype high) {
        if (mValues[low] < mValues[lo])
            lo = low;
        if (mValues[high] > mValues[hi])
            hi = high;
    };
    qsizetype i = from;
    // Loose points up to the first whole block, whole blocks, loose points
    // after the last whole one.
    while (i < to && i % kBlock != 0) {
        take(i, i);
        ++i;
    }
    while (i + kBlock <= to) {
        const Block &block = mBlocks[i / kBlock];
        take(block.lowest, block.highest);
        i += kBlock;
    }
    for (; i < to; ++i)
        take(i, i);
    *lowest = lo;
    *highest = hi;
}

QList<QPointF> Series::pointsToDraw(double t0, double t1, int columns) const
{
    QList<QPointF> points;
    if (columns < 1 || !(t0 <= t1) || mTimes.isEmpty())
        return points;
    qsizetype i = firstAtOrAfter(t0);
    if (i > 0)
        points << at(i - 1);
    const double width = (t1 - t0) / columns;
    const qsizetype n = mTimes.size();
    for (int c = 0; c < columns && i < n && mTimes[i] <= t1; ++c) {
        // The last column takes t1 itself; the others end before theirs.
        const qsizetype end = c + 1 == columns
                                  ? std::upper_bound(mTimes.cbegin() + i, mTimes.cend(), t1)
                                        - mTimes.cbegin()
                                  : firstAtOrAfter(t0 + (c + 1) * width, i);
        if (end == i)
            continue;
        qsizetype picks[4] = {i, 0, 0, end - 1};
        extremes(i, end, &picks[1], &picks[2]);
        std::sort(picks, picks + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1])
                points << at(picks[k]);
        i = end;
    }
    if (i < n)
        points << at(i);
    return points;
}

double Series::valueAt(double t) const
{
    const qsizetype after = std::upper_bound(mTimes.cbegin(), mTimes.cend(), t) - mTimes.cbegin();
    return after == 0 ? std::numeric_limits<double>::quiet_NaN() : mValues[after - 1];
}

} // namespace flightlog
