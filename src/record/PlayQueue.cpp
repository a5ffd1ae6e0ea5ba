#include "record/PlayQueue.h"

#include "common/Platform.h"
#include "common/TextUtil.h"

#include <QStringView>
#include <algorithm>
#include <limits>

namespace record {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// The most whole ticks whose milliseconds, fraction included, still fit.
constexpr qint64 kMaxTicks = (kMax - kMsPerTick) / kMsPerTick;

// Ticks written as decimal text (optional blanks and sign, digits, and
// fractional digits) in whole milliseconds, truncated toward zero.
qint64 ticksToMs(QStringView s)
{
    const text::LeadingDecimal d = text::leadingDecimal(s, kMaxTicks);
    if ((!d.wholeDigits && d.fraction.isEmpty()) || d.negative)
        return 0;
    // The fraction's share is floor(0.ddd... * 17): multiplying the digits by
    // 17 from the last one on, the carry out of the first is that share,
    // exact for any number of digits.
    int carry = 0;
    for (qsizetype k = d.fraction.size(); k-- > 0;)
        carry = (int(d.fraction[k].unicode() - u'0') * int(kMsPerTick) + carry) / 10;
    return d.whole * kMsPerTick + carry;
}

} // namespace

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
    const qsizetype wait = field.indexOf(u"WAIT", 0, Qt::CaseInsensitive);
    if (wait < 0)
        return played;
    QStringView ticks = field.mid(wait + 4);
    const qsizetype further = ticks.indexOf(u"WAIT", 0, Qt::CaseInsensitive);
    if (further >= 0)
        ticks = ticks.left(further);
    played.waitMs = ticksToMs(ticks);
    return played;
}

QList<PlayLine> parsePlayQueue(const QString &text)
{
    QList<PlayLine> queue;
    int number = 0;
    for (const QString &line : text.split(platform::kCrLf)) {
        ++number;
        if (line.isEmpty())
            continue;
        queue << parsePlayLine(line);
        queue.last().line = number;
    }
    return queue;
}

namespace {
constexpr qint64 kNsPerMs = 1000000;
constexpr qint64 kLatestDueMs = kMax / kNsPerMs;
} // namespace

qint64 addWait(qint64 dueMs, qint64 waitMs)
{
    return waitMs > kLatestDueMs - dueMs ? kLatestDueMs : dueMs + waitMs;
}

int periodUntil(qint64 dueMs, qint64 nowNs)
{
    const qint64 leftMs = (dueMs * kNsPerMs - nowNs) / kNsPerMs;   // toward zero
    return int(std::clamp<qint64>(leftMs, 0, std::numeric_limits<int>::max()));
}

bool isDue(qint64 dueMs, qint64 nowNs)
{
    return nowNs >= dueMs * kNsPerMs;
}

namespace {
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
