// A plotted quantity's points and their reduction to the pixels.

#include "flightlog/Series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace flightlog {

void Series::setCircle(double low, double high)
{
    mLow = low;
    mPeriod = high > low ? high - low : 0;
}

void Series::append(double t, double value)
{
    if (!std::isfinite(t) || !std::isfinite(value))
        return;
    if (!mTimes.isEmpty() && t < mTimes.last())
        t = mTimes.last();
    const qsizetype i = mTimes.size();
    mTimes.append(t);
    mValues.append(value);
    double v = value;
    if (isCircle()) {
        // The shorter way round from the last point: 170° then -170° is a
        // turn of 20° past the end, not of 340° back.
        if (i > 0) {
            double step = std::fmod(value - mValues[i - 1], mPeriod);
            if (step > mPeriod / 2)
                step -= mPeriod;
            else if (step < -mPeriod / 2)
                step += mPeriod;
            v = mTurned[i - 1] + step;
        }
        mTurned.append(v);
    }
    if (i % kBlock == 0) {
        mBlocks.append(Block{i, i, v, v});
        return;
    }
    Block &block = mBlocks.last();
    if (v < block.low) {
        block.lowest = i;
        block.low = v;
    }
    if (v > block.high) {
        block.highest = i;
        block.high = v;
    }
}

void Series::reserve(qsizetype points)
{
    mTimes.reserve(points);
    mValues.reserve(points);
    if (isCircle())
        mTurned.reserve(points);
    mBlocks.reserve(points / kBlock + 1);
}

void Series::clear()
{
    mTimes.clear();
    mValues.clear();
    mTurned.clear();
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
    double low = lineValue(from), high = lineValue(from);
    const auto take = [&](qsizetype lowAt, double lowValue, qsizetype highAt, double highValue) {
        if (lowValue < low) {
            lo = lowAt;
            low = lowValue;
        }
        if (highValue > high) {
            hi = highAt;
            high = highValue;
        }
    };
    qsizetype i = from;
    // Loose points up to the first whole block, whole blocks, loose points
    // after the last whole one.
    while (i < to && i % kBlock != 0) {
        take(i, lineValue(i), i, lineValue(i));
        ++i;
    }
    while (i + kBlock <= to) {
        const Block &block = mBlocks[i / kBlock];
        take(block.lowest, block.low, block.highest, block.high);
        i += kBlock;
    }
    for (; i < to; ++i)
        take(i, lineValue(i), i, lineValue(i));
    *lowest = lo;
    *highest = hi;
}

qsizetype Series::firstAfterFrom(double t, qsizetype from, bool orAt) const
{
    // Galloping: the end of a pixel column is near its start, so the
    // search costs what the column holds, not what the flight holds.
    const qsizetype n = mTimes.size();
    const auto before = [&](qsizetype i) { return orAt ? mTimes[i] < t : mTimes[i] <= t; };
    qsizetype low = from, step = 1;
    while (low + step < n && before(low + step)) {
        low += step;
        step *= 2;
    }
    const auto first = mTimes.cbegin() + low;
    const auto last = mTimes.cbegin() + std::min(n, low + step + 1);
    const auto found = orAt ? std::lower_bound(first, last, t) : std::upper_bound(first, last, t);
    return found - mTimes.cbegin();
}

void Series::appendFolded(QList<QPointF> &points, qsizetype from, qsizetype i) const
{
    // Each point stands at its own value; the angle turned between two
    // points tells how often the line passes an end of the circle between
    // them, and where. The first and the last pass are drawn: any between
    // would fall within a pixel.
    const double turnFrom = mTurned[from] - mValues[from];
    const double turnTo = mTurned[i] - mValues[i];
    const int passes = int(std::lround(std::abs(turnTo - turnFrom) / mPeriod));
    const bool up = turnTo > turnFrom;
    const double high = mLow + mPeriod;
    const double span = mTurned[i] - mTurned[from];
    const auto put = [&points](const QPointF &p) {
        // A value at an end already: the pass is where the point is.
        if (points.isEmpty() || points.last() != p || std::isnan(p.y()))
            points << p;
    };
    QList<int> drawn;
    if (passes >= 1)
        drawn << 0;
    if (passes >= 2)
        drawn << passes - 1;
    for (const int k : std::as_const(drawn)) {
        const double end = up ? high + turnFrom + k * mPeriod : mLow + turnFrom - k * mPeriod;
        const double share = span != 0 ? std::clamp((end - mTurned[from]) / span, 0.0, 1.0) : 1.0;
        const double t = mTimes[from] + share * (mTimes[i] - mTimes[from]);
        put(QPointF(t, up ? high : mLow));
        put(QPointF(t, std::numeric_limits<double>::quiet_NaN()));
        put(QPointF(t, up ? mLow : high));
    }
    put(at(i));
}

QList<QPointF> Series::pointsToDraw(double t0, double t1, int columns) const
{
    QList<QPointF> points;
    if (columns < 1 || !(t0 <= t1) || mTimes.isEmpty())
        return points;
    points.reserve(2 * qsizetype(columns) + 4);
    qsizetype added = -1;   // the index of the last point added
    qsizetype before = -1;  // and of the one before it
    const auto add = [&](qsizetype i) {
        if (i == added)
            return;
        // The middle of three points at one height draws nothing of its
        // own: a flat stretch keeps only its ends.
        const qsizetype m = points.size();
        // On a circle, only while it passes no end.
        const auto turn = [this](qsizetype k) { return isCircle() ? mTurned[k] - mValues[k] : 0.0; };
        if (before >= 0 && lineValue(added) == lineValue(i) && lineValue(before) == lineValue(i)
            && turn(before) == turn(i) && turn(added) == turn(i)) {
            points[m - 1] = at(i);
        } else {
            if (isCircle() && added >= 0)
                appendFolded(points, added, i);
            else
                points << at(i);
            before = added;
        }
        added = i;
    };
    const qsizetype n = mTimes.size();
    qsizetype i = firstAtOrAfter(t0);
    if (i > 0)
        add(i - 1);
    if (i < n && mTimes[i] <= t1)
        add(i);   // where the curve enters the stretch
    const double width = (t1 - t0) / columns;
    for (int c = 0; c < columns && i < n && mTimes[i] <= t1; ++c) {
        // The last column takes t1 itself; the others end before theirs.
        const qsizetype end = c + 1 == columns ? firstAfterFrom(t1, i, false)
                                               : firstAfterFrom(t0 + (c + 1) * width, i, true);
        if (end == i)
            continue;
        qsizetype lowest = i, highest = i;
        extremes(i, end, &lowest, &highest);
        add(std::min(lowest, highest));
        add(std::max(lowest, highest));
        i = end;
    }
    if (i > 0 && mTimes[i - 1] >= t0)
        add(i - 1);   // where it leaves the stretch
    if (i < n)
        add(i);
    return points;
}

double Series::valueAt(double t) const
{
    const qsizetype after = std::upper_bound(mTimes.cbegin(), mTimes.cend(), t) - mTimes.cbegin();
    return after == 0 ? std::numeric_limits<double>::quiet_NaN() : mValues[after - 1];
}

} // namespace flightlog
