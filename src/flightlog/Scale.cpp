// Round steps and value axes for the plots.

#include "flightlog/Scale.h"

#include <algorithm>
#include <cmath>

namespace flightlog {

namespace {
// Quotients this close to a whole number count as whole: 0.3 / 0.1 is
// 2.9999999999999996 in binary.
constexpr double kWhole = 1e-9;
} // namespace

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

ValueScale valueScale(double lowest, double highest, int maxLabels, double headroom)
{
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest) {
        lowest = 0;
        highest = 1;
    }
    if (lowest == highest) {
        lowest -= 1;
        highest += 1;
    }
    const int intervals = std::max(1, maxLabels - 1);
    double step = niceStep((highest - lowest) / intervals);
    double first = 0;
    double last = 0;
    // The labels round outward, so the step that divides the span into
    // `intervals` may need one more interval; the next step up never does
    // more than twice.
    for (int tries = 0; tries < 4; ++tries) {
        first = std::floor(lowest / step + kWhole) * step;
        last = std::ceil(highest / step - kWhole) * step;
        if ((last - first) / step <= intervals + kWhole)
            break;
        step = niceStep(step * 1.01);
    }
    const double room = (last - first) * std::max(headroom, kValueHeadroom);
    return {first - room, last + room, step, first, last};
}

} // namespace flightlog
