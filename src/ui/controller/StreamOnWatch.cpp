#include "ui/controller/StreamOnWatch.h"

#include "common/TextUtil.h"

void StreamOnWatch::sent(const QString &command, qint64 nowMs)
{
    const qint64 windowMs = mWindows.next(command);
    // Stick commands get no answer.
    if (windowMs >= 0)
        mBook.sent(command, nowMs, windowMs, windowMs == mWindows.base());
}

bool StreamOnWatch::answersStreamOn(const QString &answer, qint64 nowMs)
{
    // A command overdue by now is told before the answer, as the book asks.
    mBook.expire(nowMs);
    const answers::Match match = mBook.answered(answer, nowMs);
    return match.isOk && match.type != answers::Match::Type::None
           && text::word(match.command.command.trimmed(), 1) == u"streamon";
}
