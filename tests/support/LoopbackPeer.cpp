/*
 * A UDP peer bound to a loopback address stands in for the drone: drain() moves arriving datagrams
 * into the received list, losing those marked by drop() and answering at once when answerEvery is
 * set, while waitFor and settle run the event loop so that drain gets its turn; every send passes
 * requireLoopback.
 */
#include "LoopbackPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkDatagram>
#include <QTest>

#include <stdexcept>

void requireLoopback(const QHostAddress &address)
{
    if (!address.isLoopback())
        throw std::logic_error("test traffic must stay on loopback");
}

LoopbackPeer::LoopbackPeer(quint16 port, const QHostAddress &address)
{
    requireLoopback(address);
    if (!mSocket.bind(address, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw std::runtime_error("loopback peer cannot bind: " + mSocket.errorString().toStdString());
    QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] { drain(); });
}

void LoopbackPeer::drain()
{
    while (mSocket.hasPendingDatagrams()) {
        const QNetworkDatagram d = mSocket.receiveDatagram();
        if (!d.isValid())
            break;
        // A payload marked by drop() is lost while its count is above zero, each loss lowering the
        // count and raising mLost: drop(p, 2) loses the next two datagrams holding p.
        const auto drop = mToDrop.find(d.data());
        if (drop != mToDrop.end() && drop.value() > 0) {
            --drop.value();
            ++mLost;
            continue;
        }
        mReceived.append({d.data(), d.senderAddress(), quint16(d.senderPort())});
        // Drones answer every command but stick values.
        if (!mAnswerEvery.isEmpty() && !d.data().startsWith("rc "))
            sendTo(d.senderAddress(), quint16(d.senderPort()), mAnswerEvery);
    }
}

bool LoopbackPeer::waitFor(int n, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (mReceived.size() < n && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        drain();
        if (mReceived.size() < n)
            QTest::qSleep(1);
    }
    return mReceived.size() >= n;
}

void LoopbackPeer::settle(int ms)
{
    QTest::qWait(ms);
    drain();
}

void LoopbackPeer::drop(const QByteArray &payload, int times)
{
    mToDrop[payload] += times;
}

QStringList LoopbackPeer::payloads() const
{
    QStringList list;
    for (const Datagram &d : mReceived)
        list << QString::fromUtf8(d.payload);
    return list;
}

void LoopbackPeer::reply(const QByteArray &payload)
{
    // With nothing received there is no sender to answer, so this throws.
    if (mReceived.isEmpty())
        throw std::logic_error("nothing to reply to");
    const Datagram &last = mReceived.last();
    sendTo(last.sender, last.senderPort, payload);
}

void LoopbackPeer::sendTo(const QHostAddress &to, quint16 port, const QByteArray &payload)
{
    // Every send is checked here, so replies and automatic answers can reach only loopback
    // addresses.
    requireLoopback(to);
    mSocket.writeDatagram(payload, to, port);
}
