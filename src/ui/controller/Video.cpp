// The video viewer: the external player on the drone's stream, and where
// the picture can be seen.

#include "common/Platform.h"
#include "common/TextUtil.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/video/VideoWin.h"
#include "video/PlayerProcess.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStringList>

namespace {

// The player reads the drone's stream from UDP port 11111. The frame rate
// is passed on exactly as typed, as one argument of its own: the player is
// started without a command interpreter, so no text in the field can run
// anything else.
QStringList playerArguments(const QString &frameRate)
{
    return {QStringLiteral("-probesize"), QStringLiteral("32"),
            QStringLiteral("-i"),         QStringLiteral("udp://0.0.0.0:11111"),
            QStringLiteral("-framerate"), frameRate};
}

} // namespace

void CntWin::PushButton2_Action()
{
    const QString file = dialogs::getOpenFile(this, FileTypes1::anytype);
    if (file.isEmpty()) {
        // Cancelled: no player until one is chosen again.
        mFFplay.clear();
        ffplayEF->clear();
        return;
    }
    // A file the platform cannot run safely as the player (a batch file on
    // Windows runs through the command interpreter) is refused, and why.
    const QString refusal = platform::playerRefusal(file);
    if (!refusal.isEmpty()) {
        mFFplay.clear();
        ffplayEF->clear();
        addLine(refusal);
        return;
    }
    mFFplay = file;
    ffplayEF->setText(QDir::toNativeSeparators(file));
}

void CntWin::StreamOnPM_Action()
{
    mPath.send(QStringLiteral("streamon"), command::stream());
    if (mVideoWin && mVideoWin->takesStream()) {
        mVideoWin->startReception();
        addLine(QStringLiteral("The stream is shown in the Video window"));
        return;
    }
    if (mFFplay.isEmpty())
        return;
    // A running player is replaced: it is asked to end, and the new one
    // starts once it has.
    mPlayer->start(QDir::toNativeSeparators(mFFplay), playerArguments(frEF->text()));
}

void CntWin::StreamOffPB_Action()
{
    mPath.send(QStringLiteral("streamoff"), command::stream());
    mPlayer->stop();
    if (mVideoWin)
        mVideoWin->stopReception();
}

void CntWin::bindStreamAnswers()
{
    // The link gives each answer to its own command: an "ok" that belongs
    // to a neighbour of "streamon" (a "takeoff" done meanwhile) is not
    // taken for its.
    connect(mLink, &DroneLink::answerMatched, this,
            [this](const QHostAddress &, const QString &, const answers::Match &match) {
                if (!match.isOk || match.type == answers::Match::Type::None
                    || text::word(match.command.command.trimmed(), 1) != u"streamon")
                    return;
                // After the answer's own entry in the log.
                QMetaObject::invokeMethod(this, [this] { StreamOn_Answered(); }, Qt::QueuedConnection);
            });
}

void CntWin::StreamOn_Answered()
{
    if ((mVideoWin && mVideoWin->takesStream()) || !mFFplay.isEmpty())
        return;
    addLine(QStringLiteral("The drone sends its picture: see it in Window > Video (in the menus of the "
                           "Record & Play window), or choose a player with \"Select\" and press streamon "
                           "again."));
}

void CntWin::setVideoWin(VideoWin *window)
{
    mVideoWin = window;
    connect(window, &VideoWin::logLine, this, &CntWin::addLine);
}
