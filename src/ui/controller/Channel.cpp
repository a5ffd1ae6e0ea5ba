// The command channel: the connection controls, the send steps every
// sender is built from, the link's replies and the message log.

#include "common/Clock.h"
#include "common/Platform.h"
#include "common/TextUtil.h"
#include "flightlog/CommandLog.h"
#include "flightlog/Writer.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "ui/LongLines.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/video/VideoWin.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

// ---- message log ------------------------------------------------------

void CntWin::addmsg(const QString &text, bool lineEnd)
{
    // Append at the end of the document: the log has no size limit, so
    // re-setting the whole text would make every entry dearer than the last.
    longlines::append(*ResEF->document(), lineEnd ? text + u'\n' : text);
    QScrollBar *bar = ResEF->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CntWin::addLine(const QString &text)
{
    // A line of its own, in front of a command's line that still waits
    // for its answer.
    longlines::insertLine(*ResEF->document(), text);
    QScrollBar *bar = ResEF->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QString CntWin::logText() const
{
    return longlines::text(*ResEF->document(), platform::lineEnd());
}

void CntWin::PushButton3_Action()
{
    ResEF->clear();
}

// ---- field mirroring ---------------------------------------------------

void CntWin::AddressEF_Open()
{
    mAddress = AddressEF->text();
    mLink->setDrones({QHostAddress(mAddress)});
}

void CntWin::AddressEF_TextChange()
{
    AddressEF_Open();
}

void CntWin::PortEF_Open()
{
    mPort = text::leadingNumber(PortEF->text());
    mLink->setPort(mPort);
}

void CntWin::PortEF_TextChange()
{
    PortEF_Open();
}

void CntWin::LocalPortEF_Open()
{
    mPort = text::leadingNumber(LocalPortEF->text());
    mLink->setPort(mPort);
}

void CntWin::LocalPortEF_TextChange()
{
    LocalPortEF_Open();
}

void CntWin::SendToSelfCheck_Open()
{
    SendToSelfCheck->setChecked(mLink->sendToSelf());
}

void CntWin::SendToSelfCheck_Action()
{
    mLink->setSendToSelf(SendToSelfCheck->isChecked());
}

// ---- connect and disconnect -------------------------------------------

void CntWin::ConnPM_Action()
{
    // The drone's port is also the local one.
    if (!mLink->open())
        return;
    addmsg(QStringLiteral("Connect to ") + mAddress, true);
    // Each Connect keeps its flight's states in a log of its own, made
    // when the first state arrives: a Connect without any makes no file.
    mFlightLog->stop();
    mCommandLog->begin();
    mFlightLogTried = false;
    // Times within the flight come from the monotonic clock, so a change
    // of the computer's clock mid-flight moves none of them; the wall
    // clock only names the log's file.
    mFlightStartMs = monotonic::nowMs();
    mFlightStartedAt = QDateTime::currentDateTime();
    emit flightStarted(mFlightStartMs);
}

void CntWin::LeavePM_Action()
{
    mLink->close();
    endFlight();
    if (mVideoWin)
        mVideoWin->stopReception();
    if (!mLink->failed())
        addmsg(QStringLiteral("Dissconnected..."), true);
    else
        addmsg(QStringLiteral("Error: ") + QString::number(mLink->lastError()), true);
    mPath.handOff(QStringLiteral("Disconnect"), QString());
}

// ---- sending ---------------------------------------------------------

void CntWin::SendDatagram(const QString &text)
{
    mLink->send(text);
}

void CntWin::DoCmd(const QString &command)
{
    mPath.doCmd(command);
}

// ---- replies and failures ---------------------------------------------

void CntWin::udps_DataAvailable(const reply::Route &route)
{
    static_assert(reply::kLabelCount == std::tuple_size_v<decltype(StaLv)>);
    if (route.toLog)
        addmsg(route.text, true);
    else if (route.label >= 0)
        StaLv[route.label]->setText(route.text);
}

void CntWin::udps_Error()
{
    addmsg(QStringLiteral("error..."), true);
}

void CntWin::logState(const DroneState &state)
{
    if (mFlightStartMs < 0)
        return;
    beginFlightLog();
    mFlightLog->append(state.receivedMs, state.keys);
}

void CntWin::beginFlightLog()
{
    // Failed once: the flight goes on without its log.
    if (mFlightStartMs < 0 || mFlightLog->isWriting() || mFlightLogTried)
        return;
    mFlightLogTried = true;
    mFlightLog->setFolder(flightLogFolder());
    mFlightLog->start(mFlightStartedAt, mFlightStartMs);
}

CntWin::FlightMark CntWin::flightMark()
{
    beginFlightLog();
    FlightMark mark;
    mark.startMs = mFlightStartMs;
    if (mFlightStartMs >= 0 && mFlightLog->isWriting())
        mark.logPath = mFlightLog->path();
    return mark;
}

void CntWin::logCommands()
{
    // The commands go beside the log, under its name, from its start on;
    // those sent before wait in memory.
    connect(mFlightLog, &flightlog::Writer::started, mCommandLog,
            [this](const QString &path) { mCommandLog->start(flightlog::commandsPathFor(path)); });
    connect(mCommandLog, &flightlog::CommandLog::failed, this, [this](const QString &sentence) { addLine(sentence); });
    // On the log's clock: the link tells each at once, so now is its time.
    const auto sinceConnect = [this] { return monotonic::nowMs() - mFlightStartMs; };
    connect(mLink, &DroneLink::commandSent, mCommandLog,
            [this, sinceConnect](const QHostAddress &drone, const QString &command, qint64 sentMs, bool owed) {
                if (mFlightStartMs >= 0)
                    mCommandLog->rows().sent(drone.toString(), command, sentMs, sinceConnect(), owed);
            });
    connect(mLink, &DroneLink::answerMatched, mCommandLog,
            [this, sinceConnect](const QHostAddress &drone, const QString &text, const answers::Match &match) {
                if (mFlightStartMs >= 0)
                    mCommandLog->rows().answered(drone.toString(), text, match, sinceConnect());
            });
    connect(mLink, &DroneLink::answerOverdue, mCommandLog,
            [this](const QHostAddress &drone, const answers::Sent &command) {
                if (mFlightStartMs >= 0)
                    mCommandLog->rows().overdue(drone.toString(), command);
            });
}

void CntWin::endFlight()
{
    if (mFlightStartMs < 0)
        return;
    mFlightStartMs = -1;
    mFlightLog->stop();
    mCommandLog->stop();
    emit flightEnded();
}

namespace {
QString gFlightLogFolder;
} // namespace

QString CntWin::flightLogFolder()
{
    return gFlightLogFolder.isEmpty() ? flightlog::Writer::defaultFolder() : gFlightLogFolder;
}

void CntWin::setFlightLogFolder(const QString &folder)
{
    gFlightLogFolder = folder;
}
