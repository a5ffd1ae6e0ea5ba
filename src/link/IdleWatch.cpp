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
        mLandingAskedMs = -1;
    } else if (word == u"land" || word == u"emergency") {
        // Landing, or falling: it will not be waiting for commands.
        mTakeoffWaiting = false;
        mFlying = false;
        mLandingAskedMs = nowMs;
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

Down Watch::stateReceived(const telemetry::KeyTable &state, qint64 nowMs)
{
    const QString motorTime = state.value(QStringLiteral("time"));
    if (motorTime != mMotorTime) {
        mMotorTime = motorTime;
        mMotorTimeSinceMs = nowMs;
    }
    bool ok = false;
    const double height = state.value(QStringLiteral("h")).toDouble(&ok);
    if (!ok)
        return Down::No;
    // The first states after "takeoff" still read 0 while the motors spin
    // up: only a height above 0 says more than the "ok" will.
    if (height > 0) {
        // On its way down after a landing asked for, it is not flying; long
        // after, it refused the landing and flies on.
        if (mLandingAskedMs < 0 || nowMs - mLandingAskedMs >= kLandingTakesMs)
            mFlying = true;
        mGroundSinceMs = -1;
        return Down::No;
    }
    if (mGroundSinceMs < 0)
        mGroundSinceMs = nowMs;
    if (mTakeoffWaiting || !mFlying)
        return Down::No;
    // Flying, and no landing asked (it would have ended the flight): down
    // once the motors stand still, not when a hover reads 0 for a moment.
    const qint64 stillSince = motorTime.isEmpty() ? mGroundSinceMs : std::max(mGroundSinceMs, mMotorTimeSinceMs);
    if (nowMs - stillSince < kDownAfterMs)
        return Down::No;
    mFlying = false;
    if (nowMs - mLastSentMs >= kLandsAfterMs)
        return Down::NoCommand;
    bool okBattery = false;
    const int battery = state.value(QStringLiteral("bat")).toInt(&okBattery);
    if (okBattery && battery <= kLowBatteryPercent)
        return Down::LowBattery;
    return Down::Unknown;
}

QString downSentence(Down why)
{
    switch (why) {
    case Down::NoCommand:
        return QStringLiteral("The drone landed by itself: no command reached it for %1 s.")
            .arg(kLandsAfterMs / 1000);
    case Down::LowBattery:
        return QStringLiteral("The drone landed by itself: its battery is low.");
    case Down::Unknown:
    case Down::No:
        break;
    }
    return QStringLiteral("The drone is down, although no landing was asked for.");
}

bool Watch::warnNow(qint64 nowMs)
{
    if (!mFlying || !mSentAny || mWarned || nowMs - mLastSentMs < mWarnAfterMs)
        return false;
    mWarned = true;
    return true;
}

} // namespace idle
