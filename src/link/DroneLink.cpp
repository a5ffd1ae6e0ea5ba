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
    qRegisterMetaType<answers::Match>();
    qRegisterMetaType<answers::Sent>();
    qRegisterMetaType<idle::Down>();
    mCommand.setObjectName(QStringLiteral("udps"));
    mTelemetry.setObjectName(QStringLiteral("udpr"));
    connect(&mCommand, &QUdpSocket::readyRead, this, &DroneLink::readReplies);
    connect(&mCommand, &QUdpSocket::errorOccurred, this, [this] {
        // The link's own datagrams tell their failure once (cannotSend).
        if (!mQuietWrite)
            fail(int(mCommand.error()));
    });
    connect(&mTelemetry, &QUdpSocket::readyRead, this, &DroneLink::readStates);
    mIdleCheck.setInterval(kIdleCheckMs);
    connect(&mIdleCheck, &QTimer::timeout, this, &DroneLink::checkIdle);
    mLandingCopies.setSingleShot(true);
    mLandingCopies.setTimerType(Qt::PreciseTimer);
    connect(&mLandingCopies, &QTimer::timeout, this, &DroneLink::copyLandings);
    mExpiry.setInterval(kExpiryCheckMs);
    connect(&mExpiry, &QTimer::timeout, this, &DroneLink::expireAnswers);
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
    // A close still sending its centring is overtaken: the socket stays.
    ++mCloses;
    mClosing = false;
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
    // The drone flies by the last stick values it heard: off centre, it
    // gets the centring before the socket goes, several times.
    const bool centre = mSending && !mClosing && mSticks.offCentreInForce()
                        && mCommand.state() == QAbstractSocket::BoundState;
    mSticks.stop();
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (!drone.isNull() && watch(drone).landingCopy >= 0)
            endLanding(drone, false);
    }
    mLandingCopies.stop();
    mIdleCheck.stop();
    mExpiry.stop();
    mTelemetry.close();
    const int closing = ++mCloses;
    if (!centre) {
        finishClose();
        return;
    }
    mClosing = true;
    const QString centring = stick::Sticks{}.command();
    for (int i = 0; i < kClosingCentrings; ++i) {
        QTimer::singleShot(i * kClosingCentringMs, Qt::PreciseTimer, this, [this, closing, centring, i] {
            if (closing != mCloses)
                return;
            for (const QHostAddress &drone : std::as_const(mDrones)) {
                if (!drone.isNull() && isPort(mPort))
                    write(drone, centring, true);
            }
            if (i == kClosingCentrings - 1)
                finishClose();
        });
    }
}

void DroneLink::finishClose()
{
    mClosing = false;
    mCommand.close();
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

bool DroneLink::send(const QString &command, StickSource source)
{
    if (!mSending || mClosing)
        return false;
    const Verdict verdict = judge(command);
    if (!verdict.line.isEmpty())
        emit judged(command, verdict.line, verdict.send);
    if (!verdict.send)
        return false;
    sendJudged(command, source);
    return true;
}

void DroneLink::sendJudged(const QString &command, StickSource source)
{
    if (!mSending || mClosing)
        return;
    mWhere.commandSent(command, mClock.elapsed());
    if (!applyEffects(command, source, mDrones))
        return;
    const std::optional<answers::Expectation> expected = mWindows.expect(command);
    for (const QHostAddress &drone : std::as_const(mDrones))
        deliver(drone, command, expected);
}

void DroneLink::sendTo(const QHostAddress &drone, const QString &command)
{
    if (!mSending || mClosing)
        return;
    const Verdict verdict = judge(command);
    if (!verdict.line.isEmpty())
        emit judged(command, verdict.line, verdict.send);
    if (!verdict.send)
        return;
    if (!applyEffects(command, StickSource::Command, {drone}))
        return;
    deliver(drone, command, mWindows.expect(command));
}

void DroneLink::sendQuietly(const QString &command)
{
    if (!mSending || mClosing)
        return;
    if (!isPort(mPort)) {
        write(QHostAddress(), command, true);
        return;
    }
    for (const QHostAddress &drone : std::as_const(mDrones))
        write(drone, command, true);
}

bool DroneLink::refused(const QHostAddress &drone, const QString &command)
{
    if (!drone.isNull() && isPort(mPort))
        return false;
    // Nowhere to send to: told instead of failing quietly, and kept for
    // the Disconnect report like any other socket error.
    mFailed = true;
    mError = int(drone.isNull() ? QAbstractSocket::HostNotFoundError
                                : QAbstractSocket::UnsupportedSocketOperationError);
    emit sendRefused(command, mError);
    return true;
}

void DroneLink::deliver(const QHostAddress &drone, const QString &command,
                        const std::optional<answers::Expectation> &expected)
{
    if (refused(drone, command))
        return;
    if (command == u"command") {
        watch(drone).awaitingCommandOk = true;
        expectAnswer(drone);
    }
    const qint64 now = mClock.elapsed();
    if (expected)
        watch(drone).book.sent(command, now, *expected);
    if (!mExpiry.isActive())
        mExpiry.start();
    write(drone, command);
    emit commandSent(drone, command, now, expected.has_value());
}

bool DroneLink::write(const QHostAddress &drone, const QString &command, bool quiet)
{
    if (drone.isNull() || !isPort(mPort)) {
        if (quiet && !std::exchange(mQuietFailing, true))
            emit cannotSend(drone.isNull() ? QStringLiteral("the drone's address is no address")
                                           : QStringLiteral("the port is no port"));
        return false;
    }
    watch(drone).idle.commandSent(command, mClock.elapsed());
    if (!mIdleCheck.isActive())
        mIdleCheck.start();
    mQuietWrite = quiet;
    // A failed write raises the socket's error, which fail() takes (a
    // loud one: the link's own tell it once instead). Stick values pass
    // the fence on their way out, repeats too.
    const QString payload = fencedSticks(command);
    const bool written = mCommand.writeDatagram(payload.toUtf8(), drone, quint16(mPort)) >= 0;
    mQuietWrite = false;
    if (!written && quiet && !std::exchange(mQuietFailing, true))
        emit cannotSend(mCommand.errorString());
    if (written && std::exchange(mQuietFailing, false))
        emit canSendAgain();
    return written;
}

void DroneLink::stopSending()
{
    mSticks.stop();
    mSending = false;
}

void DroneLink::expireAnswers()
{
    const qint64 now = mClock.elapsed();
    bool waiting = false;
    for (const QHostAddress &drone : std::as_const(mDrones)) {
        if (drone.isNull())
            continue;
        Watch &w = watch(drone);
        for (const answers::Sent &s : w.book.expire(now))
            emit answerOverdue(drone, s);
        waiting = waiting || w.book.waiting() > 0;
    }
    if (!waiting)
        mExpiry.stop();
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
        const qint64 now = mClock.elapsed();
        const QString text = QString::fromUtf8(datagram.data());
        w.lastReplyMs = now;
        w.idle.replyReceived(text);
        // A drone in command mode sends its state: if it does not arrive,
        // that is told (expectTelemetry).
        if (std::exchange(w.awaitingCommandOk, false)
            && datagram.data().compare("ok", Qt::CaseInsensitive) == 0)
            expectTelemetry(drone);
        // A command overdue by now is told before the answer that follows.
        for (const answers::Sent &s : w.book.expire(now))
            emit answerOverdue(drone, s);
        const answers::Match match = w.book.answered(text, now);
        emit replyReceived(drone, datagram.data());
        emit answerMatched(drone, text, match);
        if (showsAnswer(drone, match, datagram.data()))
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
        w.lastState = state.keys;
        if (drone == mDrones.value(0))
            watchFence(state);
        const idle::Down down = w.idle.stateReceived(state.keys, w.lastStateMs);
        // On the ground: the landing under way is done.
        bool hasHeight = false;
        const double height = state.keys.value(QStringLiteral("h")).toDouble(&hasHeight);
        if (w.landingCopy >= 0 && hasHeight && height <= 0)
            endLanding(drone, true);
        emit stateReceived(state);
        if (down != idle::Down::No)
            emit landedByItself(drone, down);
    }
}
