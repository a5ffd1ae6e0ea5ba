// What the controller window does when it opens and when it closes.

#include "common/Platform.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "link/SafetyRules.h"
#include "ui/controller/CntWin.h"
#include "ui/video/VideoWin.h"
#include "video/PlayerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

namespace {

// How long the close handler lets events run, twice, before the windows
// go: long enough for the drone's answer to "land" to be logged.
constexpr int kCloseWaitMs = 500;
// The program stays, windowless, until the landing is confirmed or its
// copies are over, but no longer than this after it began.
constexpr int kLandingWaitMs = 3000;
static_assert(safety::kLandingCopyAtMs.back() + DroneLink::kLandingLastAnswerMs <= kLandingWaitMs);

// Runs the event loop for ms, so that datagrams, timers and clicks are still
// handled meanwhile; the GUI thread is never put to sleep.
void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    loop.exec();
}

} // namespace

void CntWin::Event_Open()
{
    // The player is looked for in a folder "ffmpeg" beside the program.
    const QDir programFolder(mProgramFolder);
    const QFileInfo folder(programFolder.filePath(QStringLiteral("ffmpeg")));
    if (!folder.isDir())
        return;
    const QFileInfo player(QDir(folder.filePath()).filePath(platform::playerFileName()));
    if (player.isFile()) {
        mFFplay = player.filePath();
        ffplayEF->setText(QDir::toNativeSeparators(player.filePath()));
    }
    // The controller's frame, and so its width and position as the user
    // sees them, exists only once it is shown: show it before placing the
    // Record & Play window beside it.
    show();
    emit playerFolderFound();
}

void CntWin::Event_Close()
{
    // The program is going: a playback still running, or one started during
    // the waits below, must not send the drone anything after the landing
    // command (a queued "takeoff" would leave it flying with no controller).
    emit closing();

    // The drone's protocol is lower case: a capitalised "Land" is refused,
    // and the drone would stay in the air after the window is gone. The
    // link's landing procedure: the sticks stop, a move under way is
    // stopped first, and "land" goes again until it is confirmed; nothing
    // else leaves.
    QElapsedTimer sinceLanding;
    sinceLanding.start();
    mPath.land();
    emit landingSent();

    // The drone's answer may still arrive and be logged.
    processEventsFor(kCloseWaitMs);
    endFlight();
    // The player is asked to end now; the window's destructor makes sure
    // it has.
    mPlayer->stop();
    if (mVideoWin)
        mVideoWin->stopReception();
    processEventsFor(kCloseWaitMs);

    // The windows go; the landing's copies may still leave through the
    // open socket until it is confirmed.
    emit closed();
    hide();
    while (mLink->landing() && sinceLanding.elapsed() < kLandingWaitMs)
        processEventsFor(int(std::min<qint64>(50, kLandingWaitMs - sinceLanding.elapsed())));
    mLink->close();
    QCoreApplication::quit();
}
