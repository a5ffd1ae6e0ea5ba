/*
 * Decides, from addresses alone, whether a datagram counts for a drone, whether it is this
 * program's own echo, how the command socket binds, and which dropped senders get a log line. The
 * free functions keep no state. ForeignNotices remembers the senders it has named until reset, so
 * it needs a reset before each new connection for its ten lines to start over.
 */
#include "link/Peer.h"

namespace peer {

QHostAddress droneFor(const QList<QHostAddress> &drones, const QHostAddress &sender)
{
    const QHostAddress localHost(QHostAddress::LocalHost);
    QHostAddress local;
    int loopbackDrones = 0;
    for (const QHostAddress &drone : drones) {
        if (drone.isNull())
            continue;
        if (drone.isEqual(sender, QHostAddress::TolerantConversion))
            return drone;
        if (drone.isLoopback()) {
            ++loopbackDrones;
            local = drone;
        }
    }
    if (loopbackDrones == 1 && localHost.isEqual(sender, QHostAddress::TolerantConversion))
        return local;
    return {};
}

bool isDrone(const QHostAddress &drone, const QHostAddress &sender)
{
    // Goes through droneFor with a one-drone list, so the loopback rule holds here too.
    return !droneFor({drone}, sender).isNull();
}

bool isOwnEcho(const QHostAddress &sender, quint16 senderPort, quint16 localPort,
               const QList<QHostAddress> &ownAddresses)
{
    // A datagram from another port is never an echo, and a local port of 0 never matches.
    if (senderPort != localPort || localPort == 0)
        return false;
    if (sender.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::TolerantConversion)
        || sender.isEqual(QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress::TolerantConversion))
        return true;
    for (const QHostAddress &own : ownAddresses) {
        if (own.isEqual(sender, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

QAbstractSocket::BindMode commandBindMode(const QList<QHostAddress> &drones)
{
    for (const QHostAddress &drone : drones) {
        if (drone.isLoopback())
            return QAbstractSocket::ReuseAddressHint;
    }
    return QAbstractSocket::DontShareAddress;
}

void ForeignNotices::reset()
{
    mNamed.clear();
}

QString ForeignNotices::notice(const QHostAddress &sender, quint16 port)
{
    // The cap is checked before the key, so once ten senders are named, even a new sender gets
    // nothing.
    if (mNamed.size() >= kMaxNotices)
        return {};
    // An IPv4 sender may come as an IPv4-mapped IPv6 address; name it plainly.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    const QString address = isV4 ? QHostAddress(v4).toString() : sender.toString();
    // Keyed by address and port, so the same host sending from a second port gets a line of its
    // own.
    const QString key = address + u' ' + QString::number(port);
    if (mNamed.contains(key))
        return {};
    mNamed.insert(key);
    return QStringLiteral("Ignored a datagram from %1 port %2: not the drone's address")
        .arg(address)
        .arg(port);
}

} // namespace peer
