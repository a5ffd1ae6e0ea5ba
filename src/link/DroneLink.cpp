#include "link/DroneLink.h"

#include "common/Platform.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QTimer>

namespace {

constexpr int kHopLimit = 32;

} // namespace

DroneLink::DroneLink(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DroneState>();
    mCommand.setObjectName(QStringLiteral("udps"));
    mTelemetry.setObjectName(QStringLiteral("udpr"));
    connect(&mCommand, &QUdpSocket::readyRead, this, &DroneLink::readReplies);
    connect(&mCommand, &QUdpSocket::errorOccurred, this, [this] { fail(int(mCommand.error())); });
    connect(&mTelemetry, &QUdpSocket::readyRead, this, &DroneLink::readStates);
    mClock.start();
}

void DroneLink::setDrones(const QList<QHostAddress> &drones)
{
    mDrones = drones;
}

void DroneLink::setPort(qint64 port)
{
    mPort = port;
}

void DroneLink::setSendToSelf(bool on)
{
    mSendToSelf = on;
    if (mCommand.state() == QAbstractSocket::BoundState)
        mCommand.setSocketOption(QAbstractSocket::MulticastLoopbackOption, on ? 1 : 0);
}

// ---- binding -----------------------------------------------------------

bool DroneLink::open(qint64 localPort, bool withTelemetry)
{
    mNotices.reset();
    mToldNoTelemetry.clear();
    mAwaitingCommandOk.clear();
    ++mOpenings;
    const qint64 port = localPort < 0 ? mPort : localPort;
    if (port < 0 || port > 65535) {
        // Not a port at all: a failure like any other socket's.
        fail(int(QAbstractSocket::UnsupportedSocketOperationError));
    } else if (mCommand.state() != QAbstractSocket::BoundState || port == 0
               || mCommand.localPort() != port) {
        // Qt binds a socket only once: rebind to the new port.
        mCommand.close();
        // A failed bind raises the socket's error, which fail() takes.
        if (mCommand.bind(QHostAddress::AnyIPv4, quint16(port), peer::commandBindMode(mDrones))) {
            // Windows would fail the next read after a command to a port
            // where nothing listens (a drone rebooting): not a failure here.
            platform::stopPortUnreachableErrors(mCommand);
            mFailed = false;
            mError = 0;
            mCommand.setSocketOption(QAbstractSocket::MulticastTtlOption, kHopLimit);
            mCommand.setSocketOption(QAbstractSocket::MulticastLoopbackOption, mSendToSelf ? 1 : 0);
        }
    }
    if (withTelemetry)
        openTelemetry();
    return isOpen();
}

bool DroneLink::openTelemetry()
{
    if (mTelemetry.state() == QAbstractSocket::BoundState)
        return true;
    // Exclusive on every platform, so that a program holding the port is
    // reported: telemetry would never arrive. The failure is told, but it
    // is not the command port's error state.
    if (!mTelemetry.bind(QHostAddress::AnyIPv4, kTelemetryPort, QAbstractSocket::DontShareAddress)) {
        emit socketError(int(mTelemetry.error()));
        return false;
    }
    platform::stopPortUnreachableErrors(mTelemetry);
    mTelemetry.setSocketOption(QAbstractSocket::MulticastTtlOption, kHopLimit);
    mTelemetry.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    return true;
}

void DroneLink::close()
{
    mCommand.close();
    mTelemetry.close();
}

void DroneLink::closeTelemetry()
{
    mTelemetry.close();
}

void DroneLink::fail(int code)
{
    mFailed = true;
    mError = code;
    emit socketError(code);
}

// ---- sending -----------------------------------------------------------

void DroneLink::send(const QString &command)
{
    for (const QHostAddress &drone : std::as_const(mDrones))
        sendTo(drone, command);
}

void DroneLink::sendTo(const QHostAddress &drone, const QString &command)
{
    if (!mSending)
        return;
    if (drone.isNull() || !isPort(mPort)) {
        // Nowhere to send to: told instead of failing quietly, and kept for
        // the Disconnect report like any other socket error.
        mFailed = true;
        mError = int(drone.isNull() ? QAbstractSocket::HostNotFoundError
                                    : QAbstractSocket::UnsupportedSocketOperationError);
        emit sendRefused(command, mError);
        return;
    }
    if (command == u"command")
        mAwaitingCommandOk.insert(drone.toString());
    // A failed write raises the socket's error, which fail() takes.
    mCommand.writeDatagram(command.toUtf8(), drone, quint16(mPort));
}

void DroneLink::expectTelemetry(const QHostAddress &drone)
{
    const QString key = drone.toString();
    const qint64 okMs = mClock.elapsed();
    const int opening = mOpenings;
    QTimer::singleShot(kTelemetryPatienceMs, this, [this, drone, key, okMs, opening] {
        if (opening != mOpenings || mTelemetry.state() != QAbstractSocket::BoundState
            || mToldNoTelemetry.contains(key) || mLastStateMs.value(key, -1) >= okMs)
            return;
        mToldNoTelemetry.insert(key);
        emit telemetryMissing(drone);
    });
}

// ---- receiving ---------------------------------------------------------

QHostAddress DroneLink::droneOf(const QNetworkDatagram &datagram)
{
    const QHostAddress drone = peer::droneFor(mDrones, datagram.senderAddress());
    if (drone.isNull()) {
        const QString notice = mNotices.notice(datagram.senderAddress(), quint16(datagram.senderPort()));
        if (!notice.isEmpty())
            emit foreignSender(datagram.senderAddress(), quint16(datagram.senderPort()), notice);
    }
    return drone;
}

void DroneLink::readReplies()
{
    // Qt does not raise readyRead again for datagrams left unread, so take
    // every pending one, in order, each handled completely.
    while (mCommand.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mCommand.receiveDatagram();
        if (!datagram.isValid())
            break;
        const QHostAddress drone = droneOf(datagram);
        if (drone.isNull())
            continue;
        // A drone in command mode sends its state: if it does not arrive,
        // that is told (expectTelemetry).
        if (mAwaitingCommandOk.remove(drone.toString())
            && datagram.data().compare("ok", Qt::CaseInsensitive) == 0)
            expectTelemetry(drone);
        emit replyReceived(drone, datagram.data());
        emit replyRouted(drone, reply::route(datagram.data(), mAnswerLabel, platform::lineEnd()));
    }
}

void DroneLink::readStates()
{
    // As above; a datagram the decoder cannot use has fewer fields, and
    // never stops the receiving.
    while (mTelemetry.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mTelemetry.receiveDatagram();
        if (!datagram.isValid())
            break;
        const QHostAddress drone = droneOf(datagram);
        if (drone.isNull())
            continue;
        mLastStateMs.insert(drone.toString(), mClock.elapsed());
        DroneState state;
        state.drone = drone;
        state.receivedMs = QDateTime::currentMSecsSinceEpoch();
        state.payload = datagram.data();
        state.keys = telemetry::keyTable(QString::fromUtf8(state.payload));
        emit stateReceived(state);
    }
}
