#include "record/Player.h"

#include <cmath>
#include <limits>

namespace record {

namespace {
constexpr qint64 kNsPerMs = 1000000;
} // namespace

Player::Player(Send send, QObject *parent) : QObject(parent), mSend(std::move(send))
{
    mTimer.setObjectName(QStringLiteral("PlayTimer"));
    mTimer.setSingleShot(true);
    mTimer.setInterval(1000);
    // Qt's default coarse timers may be off by 5 %; playback keeps time.
    mTimer.setTimerType(Qt::PreciseTimer);
    connect(&mTimer, &QTimer::timeout, this, &Player::tick);
}

qint64 Player::nowNs() const
{
    const PlayClock &replacement = playClock();
    return replacement ? replacement() * kNsPerMs : mClock.nsecsElapsed();
}

bool Player::play(const QString &form)
{
    return play(parsePlayQueue(form));
}

bool Player::play(const QList<PlayLine> &schedule)
{
    mTimer.stop();
    mSchedule = schedule;
    mNext = 0;
    mPaused = false;
    mPlaying = !mSchedule.isEmpty();
    if (!mPlaying)
        return false;
    mClock.start();
    mDueNs = nowNs();
    emit started();
    sendNext();
    return true;
}

void Player::pause()
{
    if (!isPlaying())
        return;
    mTimer.stop();
    mPaused = true;
    mPausedLeftNs = std::max<qint64>(0, mDueNs - nowNs());
}

void Player::resume()
{
    if (!isPaused())
        return;
    mPaused = false;
    mDueNs = addWait(nowNs(), mPausedLeftNs);
    arm();
}

void Player::stop()
{
    mTimer.stop();
    const bool wasPlaying = mPlaying;
    mPlaying = false;
    mPaused = false;
    mNext = int(mSchedule.size());
    if (wasPlaying)
        emit stopped();
}

void Player::tick()
{
    if (!isPlaying())
        return;
    // The timer counts whole milliseconds: the fraction of one that is left
    // is waited out on the next pass of the event loop.
    if (!isDue(mDueNs, nowNs())) {
        arm();
        return;
    }
    if (mNext >= mSchedule.size()) {
        mTimer.stop();
        mPlaying = false;
        emit finished();
        return;
    }
    sendNext();
}

void Player::sendNext()
{
    const int step = mNext++;
    // A copy: sending may start another playback.
    const PlayLine line = mSchedule.at(step);
    const double latenessMs = double(nowNs() - mDueNs) / double(kNsPerMs);
    // The next due time is fixed before sending: what the sending costs
    // comes out of the wait, not on top of it.
    mDueNs = addWait(mDueNs, scaled(line.waitNs));
    mSend(line.command);
    emit sent(step, line.command, latenessMs);
    // Sending may have stopped the playback (closing the program, STOP).
    if (isPlaying())
        arm();
}

void Player::arm()
{
    // The timer counts whole milliseconds and fires less than one early at
    // most: what is left then is waited out by tick() arming it again.
    mTimer.setSingleShot(true);
    mTimer.start(periodUntil(mDueNs, nowNs()));
}

QStringList Player::remainingCommands() const
{
    QStringList left;
    for (int i = mNext; i < mSchedule.size(); ++i)
        left << mSchedule.at(i).command;
    return left;
}

qint64 Player::dueMs(int step) const
{
    qint64 due = 0;
    for (int i = 0; i < step && i < mSchedule.size(); ++i)
        due = addWait(due, scaled(mSchedule.at(i).waitNs));
    return msAtOrAfter(due);
}

qint64 Player::scaled(qint64 waitNs) const
{
    if (mTimeScale == 1)
        return waitNs;
    const double ns = double(waitNs) * mTimeScale;
    return ns >= 9.0e18 ? std::numeric_limits<qint64>::max() : std::llround(ns);
}

} // namespace record
