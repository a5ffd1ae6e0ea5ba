#pragma once
// Who may speak for the drone, how the command port is bound, and the
// notices for datagrams dropped because of their sender. No sockets here:
// the link asks.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

namespace peer {

// The drone among `drones` that a datagram from `sender` counts for, or a
// null address when it is a stranger's. A drone's own address speaks for
// it; so does 127.0.0.1 for a drone on a loopback address, when it is the
// only one there: a simulator on this computer often sends its state from
// a socket it never bound, and such datagrams leave from 127.0.0.1 (with
// several simulators, whose it is cannot be told). A null drone address
// (text that is no IP address) has no datagrams at all.
QHostAddress droneFor(const QList<QHostAddress> &drones, const QHostAddress &sender);

// Whether a datagram from `sender` is the one drone's.
bool isDrone(const QHostAddress &drone, const QHostAddress &sender);

// Whether a datagram on the command socket is this program's own: it
// comes from the socket's own port and from an address of this computer
// (127.0.0.1 and ::1 included). A command sent to a loopback address where
// nothing listens comes back to the sender: it is no drone's answer.
bool isOwnEcho(const QHostAddress &sender, quint16 senderPort, quint16 localPort,
               const QList<QHostAddress> &ownAddresses);

// How the command port is bound: exclusively, so that another program
// holding it (a second copy of this one, a script) is reported instead of
// silently taking the drone's replies; shared only for a drone on a
// loopback address, whose simulator binds its own address with the same
// port number.
QAbstractSocket::BindMode commandBindMode(const QList<QHostAddress> &drones);

// The log lines for datagrams dropped because of their sender: one for the
// first datagram of each sender (address and port), at most kMaxNotices
// after each reset (each Connect), so a user whose labels stay empty sees
// why, and a flood costs one line.
class ForeignNotices {
public:
    static constexpr int kMaxNotices = 10;

    void reset();
    // The line to log for a dropped datagram, or an empty text when this
    // sender was named already or the limit is reached.
    QString notice(const QHostAddress &sender, quint16 port);

private:
    QSet<QString> mNamed;
};

} // namespace peer
