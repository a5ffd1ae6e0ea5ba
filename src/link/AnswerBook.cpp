#include "link/AnswerBook.h"

#include "common/TextUtil.h"
#include "link/Reply.h"

namespace answers {

namespace {

bool isQuery(const QString &command)
{
    return text::word(command, 1).endsWith(u'?');
}

// The newest entry of that kind, or -1.
qsizetype newest(const QList<Sent> &list, bool query)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i].query == query)
            return i;
    }
    return -1;
}

// The entry of that kind still waiting that an answer goes to, or -1: the
// newest, unless that is the program's landing and an older one is
// answered at once.
qsizetype owner(const QList<Sent> &waiting, bool query)
{
    const qsizetype i = newest(waiting, query);
    if (i < 0 || !waiting[i].landing)
        return i;
    for (qsizetype j = i - 1; j >= 0; --j) {
        if (waiting[j].query == query && waiting[j].atOnce)
            return j;
    }
    return i;
}

} // namespace

bool expectsAnswer(const QString &command)
{
    return text::word(command, 1) != u"rc";
}

qint64 Windows::next(const QString &command)
{
    if (!expectsAnswer(command))
        return -1;
    const plan::Command c = plan::readCommand(command);
    // A command the drone cannot take is refused at once.
    if (!c.ok())
        return mBaseMs;
    const plan::Motion motion = plan::motionOf(c, mPose, mSpeedCmPerS);
    mPose = motion.end;
    if (c.action == plan::Action::Speed)
        mSpeedCmPerS = c.numbers.first();
    return mBaseMs + motion.durationMs;
}

void Book::sent(const QString &command, qint64 nowMs, qint64 windowMs, bool answersAtOnce)
{
    Sent s;
    s.command = command;
    s.query = isQuery(command);
    s.atOnce = answersAtOnce;
    s.sentMs = nowMs;
    s.deadlineMs = nowMs + windowMs;
    mWaiting.append(s);
}

void Book::sentLanding(qint64 nowMs, qint64 windowMs, qint64 copiesAfterMs)
{
    sent(QStringLiteral("land"), nowMs, windowMs);
    mWaiting.last().landing = true;
    mWaiting.last().copiesFromMs = nowMs + copiesAfterMs;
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
    return due;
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
        const qsizetype i = owner(mWaiting, query);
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
        }
        return m;
    }
    for (const bool query : kinds) {
        const qsizetype i = newest(mOverdue, query);
        if (i < 0)
            continue;
        m.type = Match::Type::Late;
        m.command = mOverdue.takeAt(i);
        return m;
    }
    return m;
}

} // namespace answers
