#pragma once
// Who may speak for the drone, how the command port is bound, and the
// notices for datagrams dropped because of their sender. No sockets here:
// the receivers ask.

#include <QAbstractSocket>
#include <QHostAddress>
#include <QSet>
#include <QString>

namespace peer {

// Whether a datagram from `sender` is the drone's. Only the drone's own
// address is, and, when that is a loopback address, 127.0.0.1 too: a
// simulator on this computer often sends its state from a socket it never
// bound, and such datagrams leave from 127.0.0.1. A null drone address (the
// address field holds no IP address) has no datagrams at all.
bool isDrone(const QHostAddress &drone, const QHostAddress &sender);

// How the command port is bound: exclusively, so that another program
// holding it (a second copy of this one, a script) is reported instead of
// silently taking the drone's replies; shared only for a drone on a
// loopback address, whose simulator binds its own address with the same
// port number.
QAbstractSocket::BindMode commandBindMode(const QHostAddress &drone);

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
