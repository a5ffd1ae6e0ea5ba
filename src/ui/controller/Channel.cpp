// The command channel: the command socket, the connection controls, the
// send steps every sender is built from, reply handling and the log.

#include "app/App.h"
#include "common/Platform.h"
#include "common/TextUtil.h"
#include "link/Peer.h"
#include "link/Reply.h"
#include "ui/controller/CntWin.h"
#include "ui/LongLines.h"
#include "ui/recplay/RecWin.h"

#include <QCheckBox>
#include "ui/controller/StatusLabel.h"
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QUdpSocket>

namespace {

constexpr quint16 kTelemetryPort = 8890;
constexpr int kHopLimit = 32;

bool isPort(qint64 port)
{
    return port >= 0 && port <= 65535;
}

} // namespace

// ---- message log ------------------------------------------------------

void CntWin::addmsg(const QString &text, bool lineEnd)
{
    // Append at the end of the document: the log has no size limit, so
    // re-setting the whole text would make every entry dearer than the last.
    longlines::append(*ResEF->document(), lineEnd ? text + u'\n' : text);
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
}

void CntWin::AddressEF_TextChange()
{
    AddressEF_Open();
}

void CntWin::PortEF_Open()
{
    mPort = text::leadingNumber(PortEF->text());
}

void CntWin::PortEF_TextChange()
{
    PortEF_Open();
}

void CntWin::LocalPortEF_Open()
{
    mPort = text::leadingNumber(LocalPortEF->text());
}

void CntWin::LocalPortEF_TextChange()
{
    LocalPortEF_Open();
}

void CntWin::SendToSelfCheck_Open()
{
    SendToSelfCheck->setChecked(mSendToSelf);
}

void CntWin::SendToSelfCheck_Action()
{
    mSendToSelf = SendToSelfCheck->isChecked();
    if (udps->state() == QAbstractSocket::BoundState)
        udps->setSocketOption(QAbstractSocket::MulticastLoopbackOption, mSendToSelf ? 1 : 0);
}

// ---- connect and disconnect -------------------------------------------

bool CntWin::bindCommandSocket()
{
    if (!isPort(mPort)) {
        // Not a port at all: report it like any other socket failure.
        mUdpsFailed = true;
        mUdpsError = int(QAbstractSocket::UnsupportedSocketOperationError);
        addmsg(QStringLiteral("error..."), true);
        return false;
    }
    const quint16 port = quint16(mPort);
    if (udps->state() == QAbstractSocket::BoundState) {
        if (port != 0 && udps->localPort() == port)
            return true;
        udps->close();   // Qt binds a socket only once: rebind to the new port
    }
    if (!udps->bind(QHostAddress::AnyIPv4, port, peer::commandBindMode(QHostAddress(mAddress))))
        return false;   // the socket's error event has logged it
    mUdpsFailed = false;
    mUdpsError = 0;
    udps->setSocketOption(QAbstractSocket::MulticastTtlOption, kHopLimit);
    udps->setSocketOption(QAbstractSocket::MulticastLoopbackOption, mSendToSelf ? 1 : 0);
    return true;
}

void CntWin::bindTelemetrySocket()
{
    if (udpr->state() == QAbstractSocket::BoundState)
        return;
    // Another program holding the port gets the one socket error line, so
    // that missing telemetry has a visible cause. Nothing else changes: the
    // command socket, its "Connect to" line and the error state shown at
    // Disconnect are the command port's alone.
    if (!udpr->bind(QHostAddress::AnyIPv4, kTelemetryPort, QAbstractSocket::DontShareAddress)) {
        addmsg(QStringLiteral("error..."), true);
        return;
    }
    udpr->setSocketOption(QAbstractSocket::MulticastTtlOption, kHopLimit);
    udpr->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
}

void CntWin::ConnPM_Action()
{
    mForeignNotices.reset();
    bindCommandSocket();
    bindTelemetrySocket();
    if (udps->state() == QAbstractSocket::BoundState)
        addmsg(QStringLiteral("Connect to ") + mAddress, true);
}

void CntWin::LeavePM_Action()
{
    udps->close();
    udpr->close();
    if (!mUdpsFailed)
        addmsg(QStringLiteral("Dissconnected..."), true);
    else
        addmsg(QStringLiteral("Error: ") + QString::number(mUdpsError), true);
    App::RecWin().CreateIJList(QStringLiteral("Disconnect"), QString());
}

// ---- sending ---------------------------------------------------------

void CntWin::SendDatagram(const QString &text)
{
    // Once closing has sent its landing command, nothing else leaves: a
    // send on the closed socket would bind it again.
    if (mSendsClosed)
        return;
    const QHostAddress address(mAddress);
    if (address.isNull() || !isPort(mPort) || mPort == 0) {
        // Nowhere to send to: say so in the log instead of failing quietly,
        // and let Disconnect report it like any other socket error.
        mUdpsFailed = true;
        mUdpsError = int(address.isNull() ? QAbstractSocket::HostNotFoundError
                                          : QAbstractSocket::UnsupportedSocketOperationError);
        addmsg(QStringLiteral("error..."), true);
        return;
    }
    // A failed write raises the socket's error event, which logs it.
    udps->writeDatagram(text.toUtf8(), address, quint16(mPort));
}

void CntWin::DoCmd(const QString &command)
{
    addmsg(command + QStringLiteral(": "), false);
    SendDatagram(command);
    CmdEF->setText(command);
    App::RecWin().CreateIJList(text::word(command, 1), text::word(command, 2));
}

// ---- replies -----------------------------------------------------------

void CntWin::udps_DataAvailable()
{
    // The drone is the only peer: anything else on this port is dropped.
    // The address is read per event, as it follows its field.
    const QHostAddress drone(mAddress);
    // Qt does not raise readyRead again for datagrams left unread, so take
    // every pending one, in order, each handled completely.
    while (udps->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udps->receiveDatagram();
        if (!datagram.isValid())
            break;
        if (isFromDrone(drone, datagram))
            handleReply(datagram.data());
    }
}

bool CntWin::isFromDrone(const QHostAddress &drone, const QNetworkDatagram &datagram)
{
    if (peer::isDrone(drone, datagram.senderAddress()))
        return true;
    // Said once per sender, so that empty labels have a visible cause.
    const QString notice = mForeignNotices.notice(datagram.senderAddress(),
                                                  quint16(datagram.senderPort()));
    if (!notice.isEmpty())
        addLine(notice);
    return false;
}

void CntWin::addLine(const QString &text)
{
    // A line of its own, even while a command's line waits for its answer.
    const bool lineOpen = !ResEF->document()->lastBlock().text().isEmpty();
    addmsg(lineOpen ? u'\n' + text : text, true);
}

void CntWin::handleReply(const QByteArray &payload)
{
    static_assert(reply::kLabelCount == std::tuple_size_v<decltype(StaLv)>);
    const reply::Route route = reply::route(payload, mStaID, platform::lineEnd());
    if (route.toLog)
        addmsg(route.text, true);
    else if (route.label >= 0)
        StaLv[route.label]->setText(route.text);
}

void CntWin::udps_Error()
{
    mUdpsFailed = true;
    mUdpsError = int(udps->error());
    addmsg(QStringLiteral("error..."), true);
}
