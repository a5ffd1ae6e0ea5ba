#include "link/Peer.h"

namespace peer {

bool isDrone(const QHostAddress &drone, const QHostAddress &sender)
{
    if (drone.isNull())
        return false;
    if (drone.isEqual(sender, QHostAddress::TolerantConversion))
        return true;
    return drone.isLoopback()
           && QHostAddress(QHostAddress::LocalHost).isEqual(sender, QHostAddress::TolerantConversion);
}

QAbstractSocket::BindMode commandBindMode(const QHostAddress &drone)
{
    return drone.isLoopback() ? QAbstractSocket::ReuseAddressHint
                              : QAbstractSocket::DontShareAddress;
}

void ForeignNotices::reset()
{
    mNamed.clear();
}

QString ForeignNotices::notice(const QHostAddress &sender, quint16 port)
{
    if (mNamed.size() >= kMaxNotices)
        return {};
    // An IPv4 sender may come as an IPv4-mapped IPv6 address; name it plainly.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    const QString address = isV4 ? QHostAddress(v4).toString() : sender.toString();
    const QString key = address + u' ' + QString::number(port);
    if (mNamed.contains(key))
        return {};
    mNamed.insert(key);
    return QStringLiteral("Ignored a datagram from %1 port %2: not the drone's address")
        .arg(address)
        .arg(port);
}

} // namespace peer
