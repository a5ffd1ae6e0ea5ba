#pragma once
// A stand-in for the drone on loopback: a UDP socket on 127.0.0.2 that
// records the datagrams it receives and can answer them.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

class LoopbackPeer {
public:
    struct Datagram {
        QByteArray payload;
        QHostAddress sender;
        quint16 senderPort = 0;
    };

    // Binds 127.0.0.2 on the given port; 0 picks a free one. The socket
    // shares its address, so the program may bind the same port number on
    // the wildcard address beside it.
    explicit LoopbackPeer(quint16 port = 0, const QHostAddress &address = QHostAddress(QStringLiteral("127.0.0.2")));

    QHostAddress address() const { return mSocket.localAddress(); }
    quint16 port() const { return mSocket.localPort(); }

    // Waits (running the event loop) until at least n datagrams arrived;
    // false on time-out.
    bool waitFor(int n, int timeoutMs = 3000);
    // Runs the event loop for ms and collects whatever arrives.
    void settle(int ms = 100);

    // Loses the next `times` datagrams with this payload, as a radio link
    // does: they are never received. Datagrams lost so far: lost().
    void drop(const QByteArray &payload, int times = 1);
    int lost() const { return mLost; }

    const QList<Datagram> &received() const { return mReceived; }
    QStringList payloads() const;
    void clear() { mReceived.clear(); }

    // Answers the sender of the last datagram received.
    void reply(const QByteArray &payload);
    // From now on answers every datagram but stick values at once, with
    // this payload, as a drone that obeys every command does.
    void answerEvery(const QByteArray &payload) { mAnswerEvery = payload; }
    // Sends a datagram from this peer to a loopback address and port.
    void sendTo(const QHostAddress &to, quint16 port, const QByteArray &payload);

private:
    void drain();
    QUdpSocket mSocket;
    QList<Datagram> mReceived;
    QHash<QByteArray, int> mToDrop;
    int mLost = 0;
    QByteArray mAnswerEvery;
};

// Refuses anything but a loopback destination: tests never leave the host.
void requireLoopback(const QHostAddress &address);
