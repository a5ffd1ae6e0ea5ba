// Playback of the "Original" form, through the player.

#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "record/Player.h"
#include "ui/recplay/RecWin.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

void RecWin::showStopped()
{
    mIsPlay = false;
    PlayBB->setText(QStringLiteral("PLAY"));
    StopBB->setEnabled(false);
}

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
    mIsPlay = true;
    PlayBB->setText(QStringLiteral("PAUSE"));
    StopBB->setEnabled(true);
    if (!mPlayer->play(MjText(0)))
        showStopped();
}

void RecWin::PlayTimer_Action()
{
    mPlayer->tick();
}

void RecWin::StopBB_Action()
{
    haltPlayback();
    mPath.doCmd(QStringLiteral("land"));
}

void RecWin::haltPlayback()
{
    // A played stick command would fly the drone on: PAUSE holds it where
    // it is, and STOP's landing comes after the centring.
    mPath.link().centreCommandSticks();
    mPlayer->stop();
    showStopped();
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
