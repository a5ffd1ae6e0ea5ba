#pragma once
// Where the Record & Play window goes beside the controller window. Pure
// geometry in logical pixels, so that any screen can be tried.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace placement {

// The gap between the controller's frame and the Record & Play window's.
inline constexpr int kGapPx = 8;

// The top-left corner for a window frame of `size` beside the controller
// frame `controller`, on a screen whose free area is `screen`.
//
// The rule: kGapPx right of the controller, tops aligned. Where that is
// not wholly on the screen, the window moves just enough to be, covering
// the controller as little as possible: among the positions wholly on the
// screen, the one that covers the least of the controller, then the one
// that keeps clear of the gap around it, then the nearest to the rule's.
// So it slides left when that covers nothing, goes to the controller's
// other side when that is clear, and when every position covers some,
// takes the one covering least. A window larger than the screen is put at
// the screen's top and left edges.
QPoint besideController(const QRect &controller, const QSize &size, const QRect &screen);

} // namespace placement
