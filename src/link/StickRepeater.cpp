#include "link/StickRepeater.h"

#include "link/DroneLink.h"

StickRepeater::StickRepeater(DroneLink &link, QObject *parent) : QObject(parent), mLink(link)
{
    // The drone needs the pace, not the phase: a precise timer keeps the
    // gaps near kRepeatMs (the default coarse one may stretch them by 5 %).
    mTimer.setTimerType(Qt::PreciseTimer);
    mTimer.setInterval(kRepeatMs);
    connect(&mTimer, &QTimer::timeout, this, &StickRepeater::repeat);
}

void StickRepeater::sent(const stick::Sticks &sticks, StickSource source)
{
    follow(sticks, source);
}

void StickRepeater::send(const stick::Sticks &sticks)
{
    if (sticks == mSticks)
        return;
    mLink.sendQuietly(sticks.command());
    follow(sticks, StickSource::Hand);
}

void StickRepeater::follow(const stick::Sticks &sticks, StickSource source)
{
    const bool wasCentred = mSticks.centred() || !mInForce;
    mSticks = sticks;
    mSource = source;
    mInForce = true;
    if (sticks.centred() && wasCentred && !mTimer.isActive())
        return;   // at rest already: nothing to repeat
    mCentredLeft = sticks.centred() ? kCentredRepeats : 0;
    // The next repeat is due a full period after this send.
    mTimer.start();
}

void StickRepeater::takeOver(bool keepCentring)
{
    if (keepCentring && mSticks.centred() && mTimer.isActive())
        return;
    mTimer.stop();
    mCentredLeft = 0;
    mInForce = false;
}

bool StickRepeater::centreCommandValues()
{
    if (mSource != StickSource::Command || !offCentreInForce())
        return false;
    mLink.sendQuietly(stick::Sticks{}.command());
    follow({}, StickSource::Command);
    return true;
}

void StickRepeater::stop()
{
    mTimer.stop();
    mSticks = {};
    mInForce = false;
    mCentredLeft = 0;
    emit stopped();
}

void StickRepeater::repeat()
{
    const QString command = mSticks.command();
    if (mSticks.centred() && --mCentredLeft <= 0)
        mTimer.stop();
    mLink.sendQuietly(command);
    emit repeated(command);
}
