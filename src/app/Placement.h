#pragma once
// Where the program's windows go: the Record & Play window beside the
// controller, the other windows beside or below it, and a window put back
// where the user left it, wholly on a screen. Pure geometry in logical
// pixels, so that any screen can be tried.

#include <QList>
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

// The top-left corner for a new window frame of `size` on the screen whose
// free area is `screen`: never over the controller frame, and over the
// `others` (the windows already beside it) as little as it can. It goes
// below the controller, left edges aligned, or beside the controller or
// one of the others, tops aligned, kGapPx away, whichever covers least, in
// that order of preference. Where every place wholly on the screen covers
// the controller, the one covering least.
QPoint forNewWindow(const QRect &controller, const QList<QRect> &others, const QSize &size,
                    const QRect &screen);

// The frame for a new window that would rather be `size` and can be no
// smaller than `minimum`: where forNewWindow() puts it when it fits there
// without covering the controller; otherwise smaller, to fit the largest
// free area beside, below, left of or above the controller (the one that
// keeps most of it), placed there by forNewWindow(). Where not even the
// smallest fits anywhere free, the whole size where forNewWindow() puts it.
QRect frameForNewWindow(const QRect &controller, const QList<QRect> &others, const QSize &size,
                        const QSize &minimum, const QRect &screen);


// A frame where the user left it, moved as little as needed to lie
// wholly on the screen (free area) it shares most with, or on the first
// when it shares nothing with any; a frame larger than that screen keeps
// its top left corner on it. Its size is kept.
QRect ontoScreens(const QRect &frame, const QList<QRect> &screens);

} // namespace placement
