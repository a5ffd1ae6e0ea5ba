// Playback of the "Original" form.

#include "app/App.h"
#include "record/PlayQueue.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

namespace {

// The playback clock in ns.
qint64 nowNs(const QElapsedTimer &clock)
{
    const record::PlayClock &replacement = record::playClock();
    return replacement ? replacement() * 1000000 : clock.nsecsElapsed();
}

void showStopped(RecWin &w)
{
    w.mIsPlay = false;
    w.PlayBB->setText(QStringLiteral("PLAY"));
    w.StopBB->setEnabled(false);
}

} // namespace

void RecWin::PlayBB_Action()
{
    if (mPlayEnded)
        return;
    if (mIsPlay) {
        // PAUSE: nothing more leaves until the next PLAY, which starts again
        // from the first line.
        haltPlayback();
        return;
    }
    PlayTimer->stop();
    mIsPlay = true;
    PlayBB->setText(QStringLiteral("PAUSE"));
    StopBB->setEnabled(true);
    mPlayCmd.clear();
    mPlayWait.clear();
    // The whole queue is read before the first command leaves: a played
    // "takeoff" empties the form, which must not change what is played.
    for (const record::PlayLine &line : record::parsePlayQueue(MjText(0))) {
        mPlayCmd << line.command;
        mPlayWait << line.waitMs;
    }
    if (mPlayCmd.isEmpty()) {
        showStopped(*this);
        return;
    }
    mPlayClock.start();
    mPlayDue = nowNs(mPlayClock) / 1000000;
    const QString command = mPlayCmd.takeFirst();
    const qint64 wait = mPlayWait.takeFirst();
    App::CntWin().DoCmd(command);
    armPlayTimer(wait);
}

void RecWin::PlayTimer_Action()
{
    // After PAUSE or STOP a timer event that was already on its way sends
    // nothing.
    if (!mIsPlay)
        return;
    // The timer counts whole milliseconds: the fraction of one that is left
    // is waited out on the next pass of the event loop.
    const qint64 now = nowNs(mPlayClock);
    if (!record::isDue(mPlayDue, now)) {
        PlayTimer->start(record::periodUntil(mPlayDue, now));
        return;
    }
    if (mPlayCmd.isEmpty()) {
        showStopped(*this);
        return;
    }
    const QString command = mPlayCmd.takeFirst();
    const qint64 wait = mPlayWait.takeFirst();
    App::CntWin().DoCmd(command);
    armPlayTimer(wait);
}

void RecWin::StopBB_Action()
{
    haltPlayback();
    App::CntWin().DoCmd(QStringLiteral("land"));
}

void RecWin::haltPlayback()
{
    PlayTimer->stop();
    showStopped(*this);
}

void RecWin::endPlayback()
{
    haltPlayback();
    mPlayEnded = true;
    PlayBB->setEnabled(false);
}

void RecWin::MjEF_TextChange(int index)
{
    // Whichever area changed last decides, whatever form it holds.
    PlayBB->setEnabled(!mPlayEnded && !MjEF[index]->document()->isEmpty());
}

void RecWin::armPlayTimer(qint64 waitMs)
{
    // The next command is due when the waits of all earlier ones have
    // passed since PLAY; the period is what is left of that, so the time
    // spent sending and recording is not added to every wait.
    mPlayDue = record::addWait(mPlayDue, waitMs);
    PlayTimer->setSingleShot(true);
    PlayTimer->start(record::periodUntil(mPlayDue, nowNs(mPlayClock)));
}
