#include "link/IdleWatch.h"

#include "common/TextUtil.h"
#include "link/Reply.h"

namespace idle {

void Watch::commandSent(const QString &command, qint64 nowMs)
{
    mSentAny = true;
    mLastSentMs = nowMs;
    mWarned = false;
    const QString word = text::word(command, 1).toLower();
    if (word == u"takeoff") {
        mTakeoffWaiting = true;
    } else if (word == u"land" || word == u"emergency") {
        // Landing, or falling: it will not be waiting for commands.
        mTakeoffWaiting = false;
        mFlying = false;
    }
}

void Watch::replyReceived(const QString &reply)
{
    if (!mTakeoffWaiting)
        return;
    if (reply.compare(QLatin1String("ok"), Qt::CaseInsensitive) == 0) {
        mTakeoffWaiting = false;
        mFlying = true;
    } else if (reply::isError(reply)) {
        mTakeoffWaiting = false;
    }
}

void Watch::stateReceived(const telemetry::KeyTable &state)
{
    bool ok = false;
    const double height = state.value(QStringLiteral("h")).toDouble(&ok);
    if (!ok)
        return;
    // The first states after "takeoff" still read 0 while the motors spin
    // up: only a height above 0 says more than the "ok" will.
    if (height > 0)
        mFlying = true;
    else if (!mTakeoffWaiting)
        mFlying = false;
}

bool Watch::warnNow(qint64 nowMs)
{
    if (!mFlying || !mSentAny || mWarned || nowMs - mLastSentMs < mWarnAfterMs)
        return false;
    mWarned = true;
    return true;
}

} // namespace idle
