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

// Reads 8 bytes at `at` in host byte order, or 0 when the input is too short; clearing the top bit
// maps eight 0xff bytes to LLONG_MAX.
qint64 number(const uint8_t *data, size_t size, size_t at)
{
    quint64 n = 0;
    if (size >= at + sizeof n)
        std::memcpy(&n, data + at, sizeof n);
    return qint64(n & quint64(LLONG_MAX));   // clock readings and waits are never negative
}

void checkSchedule(qint64 dueNs, qint64 waitNs, qint64 nowNs)
{
    const qint64 next = record::addWait(dueNs, waitNs);
    // The sum is computed in 128 bits so that it cannot overflow; the expected result saturates at
    // LLONG_MAX.
    const __int128 sum = __int128(dueNs) + waitNs;
    fuzz::check(next == (sum < LLONG_MAX ? qint64(sum) : LLONG_MAX),
                "a wait moves the due time by itself, up to the latest one");

    const int period = record::periodUntil(next, nowNs);
    fuzz::check(period >= 0, "never a negative period");
    // The time when a timer started now with `period` ms fires, also computed in 128 bits.
    const __int128 firesNs = __int128(nowNs) + __int128(period) * kNsPerMs;
    if (next >= nowNs)
        fuzz::check(firesNs <= next, "the timer never fires after the due time");
    // A period clamped at INT_MAX may leave the due time far off, so closeness is checked only
    // below that.
    if (period < INT_MAX)
        fuzz::check(next - firesNs < kNsPerMs, "less than 1 ms early at most");
    fuzz::check(record::isDue(next, nowNs) == (nowNs >= next), "due once its time came");
    const qint64 dueMs = record::msAtOrAfter(next);
    // msAtOrAfter must round up: 1,500,000 ns gives 2 ms, since 2,000,000 >= 1,500,000 and
    // 1,000,000 < 1,500,000.
    fuzz::check(__int128(dueMs) * kNsPerMs >= next && __int128(dueMs - 1) * kNsPerMs < next,
                "a due time in ms is the first whole ms at or after it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));

    const QList<record::PlayLine> queue = record::parsePlayQueue(text);
    // Splitting on CR LF and dropping the empty pieces should line up lines[i] with queue[i],
    // which the loop below relies on.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    fuzz::check(queue.size() == lines.size(), "one entry for every non-empty line");

    // Bytes 0, 8 and 16 give the start due time, the first wait and the clock reading.
    qint64 dueNs = number(data, size, 0);
    const qint64 nowNs = number(data, size, 16);
    checkSchedule(dueNs, number(data, size, 8), nowNs);
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const record::PlayLine &played = queue[i];
        const record::PlayLine alone = record::parsePlayLine(lines[i]);
        fuzz::check(played.command == alone.command && played.waitNs == alone.waitNs,
                    "a line reads the same alone and in its form");
        fuzz::check(played.waitNs >= 0 && played.waitMs == played.waitNs / kNsPerMs, "no negative waits");
        const qsizetype colon = lines[i].indexOf(u':');
        fuzz::check(played.command == (colon < 0 ? lines[i] : lines[i].left(colon)),
                    "the command is the text before the first \":\"");
        fuzz::check(colon >= 0 || played.waitNs == 0, "no second field, no wait");
        checkSchedule(dueNs, played.waitNs, nowNs);
        // The due time moves on by each line's wait, so every line's schedule is checked from
        // where the lines before it left it.
        dueNs = record::addWait(dueNs, played.waitNs);
    }
    return 0;
}
