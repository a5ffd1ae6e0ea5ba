// Played forms of any shape, and the schedule over the waits they give.
// The input is the form's text; its first 24 bytes also give a start due
// time, a wait and a clock reading for the schedule.

#include "FuzzCheck.h"

#include "record/PlayQueue.h"

#include <QStringList>

#include <climits>
#include <cstring>

namespace {

constexpr qint64 kNsPerMs = 1000000;
// The clock is read in ns as a qint64: no due time lies beyond this.
constexpr qint64 kLatestDueMs = LLONG_MAX / kNsPerMs;

qint64 number(const uint8_t *data, size_t size, size_t at)
{
    quint64 n = 0;
    if (size >= at + sizeof n)
        std::memcpy(&n, data + at, sizeof n);
    return qint64(n & quint64(LLONG_MAX));   // clock readings and waits are never negative
}

void checkSchedule(qint64 dueMs, qint64 waitMs, qint64 nowNs)
{
    const qint64 next = record::addWait(dueMs, waitMs);
    const __int128 sum = __int128(dueMs) + waitMs;
    fuzz::check(next == (sum < kLatestDueMs ? qint64(sum) : kLatestDueMs),
                "a wait moves the due time by itself, up to the latest one");

    const int period = record::periodUntil(next, nowNs);
    fuzz::check(period >= 0, "never a negative period");
    const __int128 dueNs = __int128(next) * kNsPerMs;
    const __int128 firesNs = __int128(nowNs) + __int128(period) * kNsPerMs;
    if (dueNs >= nowNs)
        fuzz::check(firesNs <= dueNs, "the timer never fires after the due time");
    if (period < INT_MAX)
        fuzz::check(dueNs - firesNs < kNsPerMs, "less than 1 ms early at most");
    fuzz::check(record::isDue(next, nowNs) == (nowNs >= dueNs), "due once its time came");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    const QList<record::PlayLine> queue = record::parsePlayQueue(text);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    fuzz::check(queue.size() == lines.size(), "one entry for every non-empty line");

    qint64 dueMs = number(data, size, 0) % (kLatestDueMs + 1);
    const qint64 nowNs = number(data, size, 16);
    checkSchedule(dueMs, number(data, size, 8), nowNs);
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const record::PlayLine &played = queue[i];
        const record::PlayLine alone = record::parsePlayLine(lines[i]);
        fuzz::check(played.command == alone.command && played.waitMs == alone.waitMs,
                    "a line reads the same alone and in its form");
        fuzz::check(played.waitMs >= 0, "no negative waits");
        const qsizetype colon = lines[i].indexOf(u':');
        fuzz::check(played.command == (colon < 0 ? lines[i] : lines[i].left(colon)),
                    "the command is the text before the first \":\"");
        fuzz::check(colon >= 0 || played.waitMs == 0, "no second field, no wait");
        checkSchedule(dueMs, played.waitMs, nowNs);
        dueMs = record::addWait(dueMs, played.waitMs);
    }
    return 0;
}
