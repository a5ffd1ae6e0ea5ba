#pragma once
// Reading the "Original" form for playback, and the schedule that keeps
// each played command on time. Pure logic; the window's handlers drive it.

#include <QList>
#include <QString>
#include <functional>

namespace record {

// A recorded tick is 1/60 s, and playback waits exactly that: a replay
// takes as long as the flight it replays, and records it again within a
// tick per line.
inline constexpr qint64 kTicksPerSecond = 60;
inline constexpr qint64 kNsPerSecond = 1000000000;

struct PlayLine {
    QString command;    // the text before the first ":", unchanged
    qint64 waitNs = 0;  // how long to wait after sending it, to the nanosecond
    qint64 waitMs = 0;  // the same in whole ms, truncated (for what shows or checks it)
    int line = 0;       // its line in the form, from 1 (0: not from a form)
};

// A wait of ticks written as decimal text (fraction allowed) in ns,
// truncated; 0 for text that is no such number or is negative; the
// longest wait the clock can reach for absurd ones.
qint64 ticksToNs(QStringView ticks);

// One line of the form, such as "forward 50:WAIT120". The wait is the
// number at the start of the text that follows the first "WAIT" (in any
// letter case) of the line's second ":"-field, up to a further "WAIT":
// ticks, fraction allowed (ticksToNs). 0 when there is no such number; a
// negative number is no wait either.
PlayLine parsePlayLine(const QString &line);

// The play queue of a whole form: every non-empty line, in order, with its
// line number. Lines end with CR LF.
QList<PlayLine> parsePlayQueue(const QString &text);

// The playback schedule: each command is due when the waits of all earlier
// ones have passed since PLAY, and is scheduled against that due time, so
// neither the time spent sending nor the rounding to whole milliseconds
// adds up. Due times and the clock are in ns.

// dueNs + waitNs, no later than the clock can count.
qint64 addWait(qint64 dueNs, qint64 waitNs);
// The period to arm the timer with: the whole milliseconds left until
// dueNs (never negative, never longer than a timer takes). The timer then
// fires less than 1 ms early at most; isDue tells whether that fraction is
// still to wait.
int periodUntil(qint64 dueNs, qint64 nowNs);
bool isDue(qint64 dueNs, qint64 nowNs);
// The first whole ms at or after a time in ns: a due time in ms that is
// never early.
qint64 msAtOrAfter(qint64 ns);

// The playback clock in ms, from any fixed start. Playback measures with a
// monotonic timer of its own (in ns) unless a replacement is set (tests
// move a clock by hand); an empty function brings the timer back.
using PlayClock = std::function<qint64()>;
void setPlayClock(PlayClock clock);
const PlayClock &playClock();

} // namespace record
