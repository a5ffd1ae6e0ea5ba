#pragma once
// Which stretch of a flight the plots show: the newest two minutes (or
// the whole flight) while following the flight, or a stretch the user
// froze, zoomed or scrolled to. Times in seconds; `last` is the flight's latest time (0 for none).
// The stretch never starts before 0 and never ends after the flight,
// unless the flight is shorter than the stretch.

namespace flightlog {

struct TimeRange {
    double from;
    double to;
};

class TimeView {
public:
    static constexpr double kFollowSpanS = 120;
    // The narrowest stretch zooming in reaches.
    static constexpr double kMinSpanS = 2;

    TimeRange range(double last) const;
    bool isFollowing() const { return mFollowing; }

    // Follows the flight again, showing its newest kFollowSpanS.
    void follow();
    // Keeps showing what range(last) shows now, however the flight grows.
    void freeze(double last);
    // Makes the stretch `factor` times as wide (below 1 zooms in), keeping
    // the moment `at` where it is; while following, the stretch keeps
    // ending at the flight's end. Never wider than the whole flight or two
    // minutes, never narrower than kMinSpanS.
    void zoom(double factor, double at, double last);
    // Moves the stretch by `seconds` (negative: back); stops following.
    void pan(double seconds, double last);
    // Shows the stretch that starts at `from`; stops following.
    void showFrom(double from, double last);
    // Shows the whole flight, from 0 to its latest time, and goes on
    // following it: the stretch grows with the flight. Freezing, zooming
    // or following again end that.
    void showWhole();

    // The latest start a stretch of `span` may have.
    static double latestFrom(double span, double last);

private:
    double clampFrom(double from, double last) const;

    bool mFollowing = true;
    bool mWhole = false;   // while following: from 0 to the flight's end
    double mSpan = kFollowSpanS;
    double mFrom = 0;   // while not following
};

} // namespace flightlog
