#pragma once
// The program's monotonic clock: milliseconds that only grow, whatever
// the user or the network does to the wall clock meanwhile. Times within
// a flight (its log, its plots, the link's watches) are differences of
// this clock; the wall clock only names files and dates.

#include <QtGlobal>

namespace monotonic {

// Milliseconds since an arbitrary fixed moment (the machine's start, as a
// rule): compare and subtract, never show.
qint64 nowMs();
// The same clock in microseconds: nowMs() is nowUs() / 1000.
qint64 nowUs();

} // namespace monotonic
