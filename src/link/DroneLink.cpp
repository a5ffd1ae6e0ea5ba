#include "link/DroneLink.h"

#include "common/Clock.h"
#include "common/Platform.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QVariant>

namespace {

constexpr int kHopLimit = 32;
// How often the idle watches are read: a warning is at most this late.
constexpr int kIdleCheckMs = 250;

} // namespace

DroneLink::DroneLink(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DroneState>();
    mCommand.setObjectName(QStringLiteral("udps"));
    mTelemetry.setObjectName(QStringLiteral("udpr"));
    connect(&mCommand, &QUdpSocket::readyRead, this, &DroneLink::readReplies);
    connect(&mCommand, &QUdpSocket::errorOccurred, this, [this] { fail(int(mCommand.error())); });
    connect(&mTelemetry, &QUdpSocket::readyRead, this, &DroneLink::readStates);
    mIdleCheck.setInterval(kIdleCheckMs);
    connect(&mIdleCheck, &QTimer::timeout, this, &DroneLink::checkIdle);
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
    for (Watch &w : mWatches) {
        w.toldNoTelemetry = false;
        w.toldSilence = false;
        w.awaitingCommandOk = false;
    }
    ++mOpenings;
    mOwnAddresses = QNetworkInterface::allAddresses();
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
        emit telemetryPortFailed(int(mTelemetry.error()));
        return false;
    }
    platform::stopPortUnreachableErrors(mTelemetry);
    mTelemetry.setSocketOption(QAbstractSocket::MulticastTtlOption, kHopLimit);
    mTelemetry.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    return true;
}

void DroneLink::close()
{
    mSticks.stop();
    ++mLandings;   // a landing's repeats end with the socket
    mIdleCheck.stop();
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
    if (command == u"command") {
        watch(drone).awaitingCommandOk = true;
        expectAnswer(drone);
    }
    write(drone, command);
}

void DroneLink::write(const QHostAddress &drone, const QString &command)
{
    watch(drone).idle.commandSent(command, mClock.elapsed());
    if (!mIdleCheck.isActive())
        mIdleCheck.start();
    // A failed write raises the socket's error, which fail() takes.
    mCommand.writeDatagram(command.toUtf8(), drone, quint16(mPort));
}

void DroneLink::stopSending()
{
    mSticks.stop();
    mSending = false;
}

void DroneLink::sendLanding()
{
    mSticks.stop();
    const QString land = QStringLiteral("land");
    send(land);
    if (!mSending)
        return;   // stopped before: the program's last word was said
    mSending = false;
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (!drone.isNull())
            watch(drone).landing = true;
    }
    const int landing = ++mLandings;
    // A drone's answer may be the one datagram lost: the landing is sent
    // again until it answers, a few times, quickly enough to fit the
    // program's own wait for that answer.
    QTimer::singleShot(kLandingRepeatMs, Qt::PreciseTimer, this, [this, landing] {
        if (landing == mLandings)
            repeatLanding(kLandingRepeats);
    });
}

void DroneLink::repeatLanding(int left)
{
    if (left <= 0 || !isPort(mPort))
        return;
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (!drone.isNull() && watch(drone).landing)
            write(drone, QStringLiteral("land"));
    }
    const int landing = mLandings;
    QTimer::singleShot(kLandingRepeatMs, Qt::PreciseTimer, this, [this, landing, left] {
        if (landing == mLandings)
            repeatLanding(left - 1);
    });
}

void DroneLink::expectTelemetry(const QHostAddress &drone)
{
    const qint64 okMs = mClock.elapsed();
    const int opening = mOpenings;
    QTimer::singleShot(kTelemetryPatienceMs, this, [this, drone, okMs, opening] {
        Watch &w = watch(drone);
        if (opening != mOpenings || mTelemetry.state() != QAbstractSocket::BoundState
            || w.toldNoTelemetry || w.lastStateMs >= okMs)
            return;
        w.toldNoTelemetry = true;
        emit telemetryMissing(drone);
    });
}

void DroneLink::expectAnswer(const QHostAddress &drone)
{
    const qint64 sentMs = mClock.elapsed();
    const int opening = mOpenings;
    const quint16 port = quint16(mPort);
    QTimer::singleShot(kCommandPatienceMs, this, [this, drone, sentMs, opening, port] {
        Watch &w = watch(drone);
        if (opening != mOpenings || w.toldSilence || w.lastReplyMs >= sentMs)
            return;
        w.toldSilence = true;
        emit commandUnanswered(drone, port);
    });
}

DroneLink::Watch &DroneLink::watch(const QHostAddress &drone)
{
    const QString key = drone.toString();
    auto found = mWatches.find(key);
    if (found == mWatches.end()) {
        found = mWatches.insert(key, Watch{});
        found->idle = idle::Watch(mIdleWarnAfterMs);
    }
    return *found;
}

bool DroneLink::flying() const
{
    for (const Watch &w : mWatches) {
        if (w.idle.flying())
            return true;
    }
    return false;
}

void DroneLink::checkIdle()
{
    const qint64 now = mClock.elapsed();
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (!drone.isNull() && watch(drone).idle.warnNow(now))
            emit idleWarning(drone);
    }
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
        if (peer::isOwnEcho(datagram.senderAddress(), quint16(datagram.senderPort()),
                            mCommand.localPort(), mOwnAddresses))
            continue;   // a command of ours come back, no answer
        const QHostAddress drone = droneOf(datagram);
        if (drone.isNull())
            continue;
        Watch &w = watch(drone);
        w.lastReplyMs = mClock.elapsed();
        w.idle.replyReceived(QString::fromUtf8(datagram.data()));
        // Only an "ok" settles the landing: an error may be a late answer
        // to an older command, or a refusal while a move ends, and the
        // next copy may be the one the drone takes.
        if (datagram.data().compare("ok", Qt::CaseInsensitive) == 0)
            w.landing = false;
        // A drone in command mode sends its state: if it does not arrive,
        // that is told (expectTelemetry).
        if (std::exchange(w.awaitingCommandOk, false)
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
        DroneState state;
        state.drone = drone;
        state.receivedMs = monotonic::nowMs();
        state.payload = datagram.data();
        state.keys = telemetry::keyTable(QString::fromUtf8(state.payload));
        Watch &w = watch(drone);
        w.lastStateMs = mClock.elapsed();
        w.idle.stateReceived(state.keys);
        emit stateReceived(state);
    }
}
