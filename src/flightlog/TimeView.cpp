// The stretch of a flight the plots show.

#include "flightlog/TimeView.h"

#include <algorithm>

namespace flightlog {

double TimeView::latestFrom(double span, double last)
{
    return std::max(0.0, last - span);
}

double TimeView::clampFrom(double from, double last) const
{
    return std::clamp(from, 0.0, latestFrom(mSpan, last));
}

// While following, the stretch ends at `last`, or at mSpan for a flight shorter than that: last 50
// with span 120 gives 0 to 120.
TimeRange TimeView::range(double last) const
{
    if (mFollowing && mWhole)
        return {0, std::max(last, kMinSpanS)};
    if (mFollowing) {
        const double to = std::max(last, mSpan);
        return {to - mSpan, to};
    }
    return {mFrom, mFrom + mSpan};
}

void TimeView::follow()
{
    mFollowing = true;
    mWhole = false;
    mSpan = kFollowSpanS;
}

void TimeView::freeze(double last)
{
    // The range is read before the flags change, so a followed or whole stretch is fixed exactly
    // as it stood.
    const TimeRange shown = range(last);
    mFollowing = false;
    mWhole = false;
    mFrom = shown.from;
    mSpan = shown.to - shown.from;
}

void TimeView::zoom(double factor, double at, double last)
{
    const TimeRange shown = range(last);
    if (mWhole) {
        // Zoomed from the whole flight, the newest part of it is followed.
        mWhole = false;
        mSpan = shown.to - shown.from;
    }
    // A wider stretch is allowed up to the flight's length or kFollowSpanS, whichever is more.
    const double widest = std::max(last, kFollowSpanS);
    const double span = std::clamp(mSpan * factor, kMinSpanS, std::max(widest, kMinSpanS));
    if (mFollowing) {
        mSpan = span;
        return;
    }
    // `at` keeps its share of the width: shown 0 to 120, at 60, factor 0.5 gives share 0.5, span
    // 60, from 30.
    const double share = mSpan > 0 ? (at - shown.from) / mSpan : 0;
    mSpan = span;
    mFrom = clampFrom(at - std::clamp(share, 0.0, 1.0) * span, last);
}

void TimeView::pan(double seconds, double last)
{
    // Freezing first turns a followed stretch into mFrom, which the move then shifts.
    freeze(last);
    mFrom = clampFrom(mFrom + seconds, last);
}

void TimeView::showFrom(double from, double last)
{
    freeze(last);
    mFrom = clampFrom(from, last);
}

void TimeView::showWhole()
{
    mFollowing = true;
    mWhole = true;
}

} // namespace flightlog
