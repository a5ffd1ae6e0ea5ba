#pragma once
// Reading the "Original" form for playback, and the schedule that keeps
// each played command on time. Pure logic; the window's handlers drive it.

#include <QList>
#include <QString>
#include <functional>

namespace record {

// Playback waits 17 ms per recorded tick (not 1000/60).
inline constexpr qint64 kMsPerTick = 17;

struct PlayLine {
    QString command;    // the text before the first ":", unchanged
    qint64 waitMs = 0;  // how long to wait after sending it
    int line = 0;       // its line in the form, from 1 (0: not from a form)
};

// One line of the form, such as "forward 50:WAIT120". The wait is the
// number at the start of the text that follows the first "WAIT" (in any
// letter case) of the line's second ":"-field, up to a further "WAIT":
// ticks, fraction allowed, times 17 and truncated. 0 when there is no such
// number; a negative number is no wait either.
PlayLine parsePlayLine(const QString &line);

// The play queue of a whole form: every non-empty line, in order, with its
// line number. Lines end with CR LF.
QList<PlayLine> parsePlayQueue(const QString &text);

// The playback schedule: each command is due when the waits of all earlier
// ones have passed since PLAY, and is scheduled against that due time, so
// the time spent sending does not add up. Due times are whole ms on the
// playback clock; the clock itself is read in ns.

// dueMs + waitMs, no later than the latest due time the clock can reach.
qint64 addWait(qint64 dueMs, qint64 waitMs);
// The period to arm the timer with: the whole milliseconds left until
// dueMs (never negative, never longer than a timer takes). The timer then
// fires less than 1 ms early at most; isDue tells whether that fraction is
// still to wait.
int periodUntil(qint64 dueMs, qint64 nowNs);
bool isDue(qint64 dueMs, qint64 nowNs);

// The playback clock in ms, from any fixed start. Playback measures with a
// monotonic timer of its own (in ns) unless a replacement is set (tests
// move a clock by hand); an empty function brings the timer back.
using PlayClock = std::function<qint64()>;
void setPlayClock(PlayClock clock);
const PlayClock &playClock();

} // namespace record
