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

void StickRepeater::sent(const stick::Sticks &sticks)
{
    follow(sticks);
}

void StickRepeater::send(const stick::Sticks &sticks)
{
    if (sticks == mSticks)
        return;
    mLink.send(sticks.command());
    follow(sticks);
}

void StickRepeater::follow(const stick::Sticks &sticks)
{
    const bool wasCentred = mSticks.centred();
    mSticks = sticks;
    if (sticks.centred() && wasCentred && !mTimer.isActive())
        return;   // at rest already: nothing to repeat
    mCentredLeft = sticks.centred() ? kCentredRepeats : 0;
    // The next repeat is due a full period after this send.
    mTimer.start();
}

void StickRepeater::stop()
{
    mTimer.stop();
    mSticks = {};
    mCentredLeft = 0;
    emit stopped();
}

void StickRepeater::repeat()
{
    const QString command = mSticks.command();
    if (mSticks.centred() && --mCentredLeft <= 0)
        mTimer.stop();
    mLink.send(command);
    emit repeated(command);
}
