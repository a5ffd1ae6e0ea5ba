// The video viewer: the external player on the drone's stream.

#include "app/FileTypes.h"
#include "ui/controller/CntWin.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QStringList>

namespace {

// How long the player gets to end by itself before it is killed, and how
// long a killed player gets to go.
constexpr int kPlayerGraceMs = 2000;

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
    mFFplay = file;
    ffplayEF->setText(QDir::toNativeSeparators(file));
}

void CntWin::StreamOnPM_Action()
{
    addmsg(QStringLiteral("streamon: "), false);
    SendDatagram(QStringLiteral("streamon"));
    CmdEF->setText(QStringLiteral("streamon"));
    if (mFFplay.isEmpty())
        return;
    // Two players cannot share the stream's port: the new one replaces the
    // running one.
    endPlayer();
    // Nobody reads the player's output, so it must not pile up here; its
    // input stays open to the runner.
    vss->setProcessChannelMode(QProcess::ForwardedChannels);
    vss->setInputChannelMode(QProcess::ManagedInputChannel);
    vss->start(QDir::toNativeSeparators(mFFplay), playerArguments(frEF->text()));
}

void CntWin::StreamOffPB_Action()
{
    addmsg(QStringLiteral("streamoff: "), false);
    SendDatagram(QStringLiteral("streamoff"));
    CmdEF->setText(QStringLiteral("streamoff"));
    endPlayer();
}

void CntWin::endPlayer()
{
    if (!vss || vss->state() == QProcess::NotRunning)
        return;
    vss->terminate();
    if (vss->waitForFinished(kPlayerGraceMs))
        return;
    vss->kill();
    vss->waitForFinished(kPlayerGraceMs);
}
