#include "link/AnswerBook.h"

#include "common/TextUtil.h"
#include "link/Reply.h"

#include <cmath>

namespace answers {

namespace {

bool isQuery(const QString &command)
{
    return text::word(command, 1).endsWith(u'?');
}

// Whether the answer can be this command's: of its kind, and not an "ok"
// sooner than the command can be over.
bool canAnswer(const Sent &s, bool query, bool isOk, qint64 nowMs)
{
    return s.query == query && (!isOk || nowMs >= s.okFromMs);
}

// The newest entry the answer can belong to, or -1.
qsizetype newest(const QList<Sent> &list, bool query, bool isOk, qint64 nowMs)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (canAnswer(list[i], query, isOk, nowMs))
            return i;
    }
    return -1;
}

// The entry still waiting that an answer goes to, or -1: the newest it can
// belong to, unless that is a landing and an older one, sent just before
// it, is answered at once.
qsizetype owner(const QList<Sent> &waiting, bool query, bool isOk, qint64 nowMs)
{
    const qsizetype i = newest(waiting, query, isOk, nowMs);
    if (i < 0 || !waiting[i].landing)
        return i;
    for (qsizetype j = i - 1; j >= 0; --j) {
        if (waiting[j].atOnce && waiting[i].sentMs - waiting[j].sentMs <= kAtOnceWithinMs
            && canAnswer(waiting[j], query, isOk, nowMs))
            return j;
    }
    return i;
}

qint64 scaled(qint64 ms, double scale)
{
    return qint64(std::llround(double(ms) * scale));
}

} // namespace

bool expectsAnswer(const QString &command)
{
    return text::word(command, 1) != u"rc";
}

std::optional<Expectation> Windows::expect(const QString &command)
{
    if (!expectsAnswer(command))
        return std::nullopt;
    Expectation e;
    e.windowMs = mBaseMs;
    e.atOnce = true;
    const plan::Command c = plan::readCommand(command);
    // A command the drone cannot take is refused at once.
    if (!c.ok())
        return e;
    const plan::Motion motion = plan::motionOf(c, mPose, mSpeedCmPerS);
    mPose = motion.end;
    if (c.action == plan::Action::Speed)
        mSpeedCmPerS = c.numbers.first();
    e.windowMs = mBaseMs + motion.durationMs;
    e.durationMs = motion.durationMs;
    e.atOnce = e.windowMs == mBaseMs;
    switch (c.action) {
    case plan::Action::Takeoff:
        e.leastMs = scaled(kLeastTakeoffMs, mLeastScale);
        break;
    case plan::Action::Land:
        e.leastMs = scaled(kLeastLandMs, mLeastScale);
        break;
    default:
        e.leastMs = scaled(motion.durationMs / 2, mLeastScale);
        break;
    }
    return e;
}

qint64 Windows::next(const QString &command)
{
    const std::optional<Expectation> e = expect(command);
    return e ? e->windowMs : -1;
}

void Book::sent(const QString &command, qint64 nowMs, const Expectation &expected, bool silent)
{
    Sent s;
    s.command = command;
    s.query = isQuery(command);
    s.atOnce = expected.atOnce;
    s.silent = silent;
    s.sentMs = nowMs;
    s.deadlineMs = nowMs + expected.windowMs;
    s.okFromMs = nowMs + expected.leastMs;
    s.flyingUntilMs = nowMs + expected.durationMs;
    mWaiting.append(s);
}

void Book::sent(const QString &command, qint64 nowMs, qint64 windowMs, bool answersAtOnce)
{
    Expectation e;
    e.windowMs = windowMs;
    e.atOnce = answersAtOnce;
    sent(command, nowMs, e);
}

void Book::sentLanding(qint64 nowMs, const Expectation &expected, qint64 copiesAfterMs)
{
    Expectation e = expected;
    e.atOnce = false;
    sent(QStringLiteral("land"), nowMs, e);
    mWaiting.last().landing = true;
    mWaiting.last().copiesFromMs = nowMs + copiesAfterMs;
}

void Book::sentLanding(qint64 nowMs, qint64 windowMs, qint64 copiesAfterMs)
{
    Expectation e;
    e.windowMs = windowMs;
    sentLanding(nowMs, e, copiesAfterMs);
}

QList<Sent> Book::expire(qint64 nowMs)
{
    QList<Sent> due;
    for (qsizetype i = 0; i < mWaiting.size();) {
        if (nowMs >= mWaiting[i].deadlineMs) {
            due.append(mWaiting.takeAt(i));
            mOverdue.append(due.last());
        } else {
            ++i;
        }
    }
    // A long session sends thousands of commands: an answer this late is
    // nobody's any more.
    mOverdue.removeIf([nowMs](const Sent &s) { return nowMs - s.deadlineMs > kLateForMs; });
    mLanded.removeIf([nowMs](const Sent &s) { return nowMs >= s.deadlineMs; });
    return due;
}

bool Book::mayBeFlying(qint64 nowMs) const
{
    for (const Sent &s : mWaiting) {
        if (!s.landing && s.flyingUntilMs > s.sentMs && nowMs < s.deadlineMs)
            return true;
    }
    return false;
}

void Book::stopFlying(qint64 nowMs)
{
    for (Sent &s : mWaiting) {
        if (!s.landing && s.flyingUntilMs > s.sentMs && nowMs < s.deadlineMs)
            s.stoppedForLanding = true;
    }
}

Match Book::answered(const QString &text, qint64 nowMs)
{
    Match m;
    m.isOk = text.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0;
    m.isError = reply::isError(text);
    // The kinds of command this answer can belong to, the likelier first.
    QList<bool> kinds;   // true: a query
    if (m.isOk)
        kinds = {false};
    else if (m.isError)
        kinds = {false, true};
    else
        kinds = {true};

    for (const bool query : kinds) {
        const qsizetype i = owner(mWaiting, query, m.isOk, nowMs);
        if (i < 0)
            continue;
        m.type = Match::Type::OnTime;
        Sent &s = mWaiting[i];
        // An error to the landing once copies of it have gone out may
        // answer a copy the drone refused while it obeys the first: the
        // "ok" may still come.
        m.waitsOn = m.isError && s.landing && nowMs >= s.copiesFromMs;
        if (m.waitsOn) {
            s.errorSeen = true;
            m.command = s;
        } else {
            m.command = mWaiting.takeAt(i);
            if (m.command.landing && m.isOk)
                mLanded.append(m.command);
        }
        return m;
    }
    if ((m.isOk || m.isError) && !mLanded.isEmpty()) {
        m.type = Match::Type::OnTime;
        m.copyAnswer = true;
        m.command = mLanded.last();
        return m;
    }
    for (const bool query : kinds) {
        const qsizetype i = newest(mOverdue, query, m.isOk, nowMs);
        if (i < 0)
            continue;
        m.type = Match::Type::Late;
        m.command = mOverdue.takeAt(i);
        return m;
    }
    return m;
}

} // namespace answers
