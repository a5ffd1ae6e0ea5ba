#pragma once
// The labels of the plots' axes: round steps, and a value axis whose
// labels cover every value shown.

namespace flightlog {

// The step between axis labels: the smallest of 1, 2 or 5 times a power
// of ten that is at least `rough`; 1 for a rough step that is not a
// positive number.
double niceStep(double rough);

// A value axis: its range, and its labels at the whole multiples of
// `step` inside it, from firstLabel to lastLabel.
struct ValueScale {
    double low;
    double high;
    double step;
    double firstLabel;
    double lastLabel;
};

// The least room beyond the outermost labels, as a share of the span
// between them: a curve at the lowest or highest label stays clear of the
// plot's edge.
inline constexpr double kValueHeadroom = 0.05;

// The axis for values from `lowest` to `highest`: the fewest labels, at
// most maxLabels (at least 2), at multiples of a niceStep(), the first at
// or below `lowest` and the last at or above `highest`, so the labels
// cover every value; the range runs `headroom` (a share of the span
// between the outermost labels, at least kValueHeadroom) beyond them. A
// flat line (lowest == highest) is shown as running one unit either side.
// Bounds that are no finite numbers, or lowest > highest, count as 0
// and 1.
ValueScale valueScale(double lowest, double highest, int maxLabels,
                      double headroom = kValueHeadroom);

} // namespace flightlog
