/*
 * Turns the "Original" form's lines into commands with their waits in nanoseconds, and supplies
 * the arithmetic the playback schedule runs on. parsePlayQueue splits the form at CR LF and hands
 * each non-empty line to parsePlayLine, which finds the wait text and converts it with ticksToNs.
 * addWait, periodUntil, isDue and msAtOrAfter work on absolute due times in ns. gClock holds the
 * replacement clock that setPlayClock() stores and playClock() hands out; it stays empty unless
 * one is set.
 */
#include "record/PlayQueue.h"

#include "common/Platform.h"
#include "common/TextUtil.h"

#include <QStringView>
#include <algorithm>
#include <limits>

namespace record {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kNsPerMs = 1000000;
// The most whole ticks whose ns, fraction included, still fit.
constexpr qint64 kMaxTicks = (kMax / kNsPerSecond - 2) * kTicksPerSecond;

} // namespace

qint64 ticksToNs(QStringView ticks)
{
    const text::LeadingDecimal d = text::leadingDecimal(ticks, kMaxTicks + 1);
    if ((!d.wholeDigits && d.fraction.isEmpty()) || d.negative)
        return 0;
    if (d.whole > kMaxTicks)
        return kMax;
    // The fraction to nine digits is exact to well below a ns once divided
    // by 60; whole seconds first, so that nothing overflows.
    qint64 fraction = 0;
    // Worked example, "120.5": the fraction digits pad to 500000000. Whole 120 gives 2 seconds
    // with 0 ticks left, so left = 500000000 and 500000000 / 60 = 8333333. The result is
    // 2008333333 ns.
    for (qsizetype k = 0; k < 9; ++k)
        fraction = fraction * 10 + (k < d.fraction.size() ? d.fraction[k].unicode() - u'0' : 0);
    const qint64 seconds = d.whole / kTicksPerSecond;
    const qint64 left = (d.whole % kTicksPerSecond) * kNsPerSecond + fraction;
    return seconds * kNsPerSecond + left / kTicksPerSecond;
}

PlayLine parsePlayLine(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return {line, 0};
    PlayLine played{line.left(colon), 0};
    const qsizetype fieldStart = colon + 1;
    qsizetype fieldEnd = line.indexOf(u':', fieldStart);
    if (fieldEnd < 0)
        fieldEnd = line.size();
    const QStringView field = QStringView(line).mid(fieldStart, fieldEnd - fieldStart);
    // For "forward 50:WAIT120" the field is "WAIT120" and the ticks are "120", so waitNs is
    // 2000000000 and waitMs is 2000.
    const qsizetype wait = field.indexOf(u"WAIT", 0, Qt::CaseInsensitive);
    if (wait < 0)
        return played;
    QStringView ticks = field.mid(wait + 4);
    const qsizetype further = ticks.indexOf(u"WAIT", 0, Qt::CaseInsensitive);
    if (further >= 0)
        ticks = ticks.left(further);
    played.waitNs = ticksToNs(ticks);
    played.waitMs = played.waitNs / kNsPerMs;
    return played;
}

QList<PlayLine> parsePlayQueue(const QString &text)
{
    QList<PlayLine> queue;
    int number = 0;
    // Empty lines still advance the count, so each PlayLine's line number matches its line in the
    // form.
    for (const QString &line : text.split(platform::kCrLf)) {
        ++number;
        if (line.isEmpty())
            continue;
        queue << parsePlayLine(line);
        queue.last().line = number;
    }
    return queue;
}

qint64 addWait(qint64 dueNs, qint64 waitNs)
{
    // Compared as waitNs > kMax - dueNs so the sum is never formed when it would not fit.
    return waitNs > kMax - dueNs ? kMax : dueNs + waitNs;
}

int periodUntil(qint64 dueNs, qint64 nowNs)
{
    // Truncation makes the period short rather than long: 2.7 ms left arms 2 ms, and a due time
    // already past arms 0.
    const qint64 leftMs = (dueNs - nowNs) / kNsPerMs;   // toward zero
    return int(std::clamp<qint64>(leftMs, 0, std::numeric_limits<int>::max()));
}

bool isDue(qint64 dueNs, qint64 nowNs)
{
    return nowNs >= dueNs;
}

qint64 msAtOrAfter(qint64 ns)
{
    // A ceiling: 1000001 ns gives 2 ms, and 1000000 ns gives exactly 1.
    return ns / kNsPerMs + (ns % kNsPerMs > 0 ? 1 : 0);
}

namespace {
// Empty until setPlayClock() stores a function; Player tests it for emptiness before calling it.
PlayClock gClock;
} // namespace

void setPlayClock(PlayClock clock)
{
    gClock = std::move(clock);
}

const PlayClock &playClock()
{
    return gClock;
}

} // namespace record
