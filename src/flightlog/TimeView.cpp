// The stretch of a flight the plots show.

#include "flightlog/TimeView.h"

#include <algorithm>
#include <cmath>

namespace flightlog {

double TimeView::latestFrom(double span, double last)
{
    return std::max(0.0, last - span);
}

double TimeView::clampFrom(double from, double last) const
{
    return std::clamp(from, 0.0, latestFrom(mSpan, last));
}

TimeRange TimeView::range(double last) const
{
    if (mFollowing) {
        const double to = std::max(last, mSpan);
        return {to - mSpan, to};
    }
    return {mFrom, mFrom + mSpan};
}

void TimeView::follow()
{
    mFollowing = true;
    mSpan = kFollowSpanS;
}

void TimeView::freeze(double last)
{
    const TimeRange shown = range(last);
    mFollowing = false;
    mFrom = shown.from;
    mSpan = shown.to - shown.from;
}

void TimeView::zoom(double factor, double at, double last)
{
    const TimeRange shown = range(last);
    const double widest = std::max(last, kFollowSpanS);
    const double span = std::clamp(mSpan * factor, kMinSpanS, std::max(widest, kMinSpanS));
    if (mFollowing) {
        mSpan = span;
        return;
    }
    const double share = mSpan > 0 ? (at - shown.from) / mSpan : 0;
    mSpan = span;
    mFrom = clampFrom(at - std::clamp(share, 0.0, 1.0) * span, last);
}

void TimeView::pan(double seconds, double last)
{
    freeze(last);
    mFrom = clampFrom(mFrom + seconds, last);
}

void TimeView::showFrom(double from, double last)
{
    freeze(last);
    mFrom = clampFrom(from, last);
}

void TimeView::showWhole(double last)
{
    mFollowing = false;
    mFrom = 0;
    mSpan = std::max(last, kMinSpanS);
}

double niceStep(double rough)
{
    if (!(rough > 0) || !std::isfinite(rough))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough * (1 - 1e-9))
            return factor * power;
    return 10 * power;
}

} // namespace flightlog
