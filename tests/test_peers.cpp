// Drones and peers the program did not write: who counts as the drone (a
// simulator on this computer sending from 127.0.0.1 included), the one log
// line that names a stranger, and a command port that no other program
// can share unnoticed.

#include "Fixture.h"
#include "LoopbackPeer.h"

#include "common/Platform.h"
#include "link/Peer.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace {

constexpr quint16 kTelemetryPort = 8890;
const QHostAddress kHere(QHostAddress::LocalHost);
// A drone away from this computer, for the pure rules only: no window is
// ever pointed at it (the fixture refuses it).
const QString kAwayDrone = QStringLiteral("2001:db8::1");

QString nl()
{
    return platform::lineEnd();
}

} // namespace

class TestPeers : public QObject {
    Q_OBJECT
private slots:
    void isDrone_data()
    {
        QTest::addColumn<QString>("drone");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("heard");
        QTest::newRow("the drone itself") << "127.0.0.2" << "127.0.0.2" << true;
        QTest::newRow("a local simulator's unbound socket") << "127.0.0.2" << "127.0.0.1" << true;
        QTest::newRow("another loopback address") << "127.0.0.2" << "127.0.0.3" << false;
        QTest::newRow("the drone as an IPv4-mapped address") << "127.0.0.2" << "::ffff:127.0.0.2" << true;
        QTest::newRow("IPv6 loopback drone, local sender") << "::1" << "127.0.0.1" << true;
        QTest::newRow("drone away: 127.0.0.1 is not it") << kAwayDrone << "127.0.0.1" << false;
        QTest::newRow("no address at all") << "drone" << "127.0.0.1" << false;
    }
    void isDrone()
    {
        QFETCH(QString, drone);
        QFETCH(QString, sender);
        QFETCH(bool, heard);
        QCOMPARE(peer::isDrone(QHostAddress(drone), QHostAddress(sender)), heard);
    }

    // A simulator on this computer answers from its own address and sends
    // its state from 127.0.0.1: both are heard, and nobody is named.
    void localSimulatorIsHeard()
    {
        WindowFixture f;
        f.connect();
        LoopbackPeer unbound(0, kHere);
        QTest::mouseClick(f.cnt.ComPB[17], Qt::LeftButton);   // battery?
        QVERIFY(f.peer.waitFor(1));
        unbound.sendTo(kHere, kTelemetryPort, "bat:77;time:3");
        QTRY_COMPARE(f.cnt.StaLv[2]->text(), QStringLiteral("3"));
        unbound.sendTo(kHere, f.cnt.udps->localPort(), "ok");
        QVERIFY(f.waitForLog("battery?: ok" + nl()));
        QCOMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl() + "battery?: ok" + nl());
    }

    void foreignNotices_data()
    {
        QTest::addColumn<int>("strangers");
        QTest::addColumn<int>("datagramsEach");   // to each port
        QTest::addColumn<int>("named");
        QTest::newRow("one stranger, one datagram") << 1 << 1 << 1;
        QTest::newRow("one stranger flooding both ports: one line") << 1 << 200 << 1;
        QTest::newRow("three strangers: three lines") << 3 << 2 << 3;
        QTest::newRow("twelve strangers: ten lines") << 12 << 1 << 10;
    }
    void foreignNotices()
    {
        QFETCH(int, strangers);
        QFETCH(int, datagramsEach);
        QFETCH(int, named);
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        std::vector<std::unique_ptr<LoopbackPeer>> senders;
        for (int i = 0; i < strangers; ++i) {
            senders.push_back(std::make_unique<LoopbackPeer>(
                0, QHostAddress(QStringLiteral("127.0.0.%1").arg(3 + i))));
            for (int k = 0; k < datagramsEach; ++k) {
                senders.back()->sendTo(kHere, kTelemetryPort, "bat:1");
                senders.back()->sendTo(kHere, f.cnt.udps->localPort(), "ok");
            }
        }
        QStringList expected;
        for (int i = 0; i < named; ++i)
            expected << foreignNotice(senders[i]->address(), senders[i]->port());
        const QString log = expected.join(nl()) + nl();
        QTRY_COMPARE(logWithoutFlightLog(f.cnt), log);
        f.peer.settle(100);
        QCOMPARE(logWithoutFlightLog(f.cnt), log);
        QCOMPARE(f.cnt.StaLv[1]->text(), QString());

        // Each Connect names them afresh.
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        senders.front()->sendTo(kHere, kTelemetryPort, "bat:1");
        QTRY_COMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl()
                                          + foreignNotice(senders[0]->address(), senders[0]->port()) + nl());
    }

    // The command port is shared only when a drone is on loopback.
    void commandBindMode_data()
    {
        QTest::addColumn<QStringList>("drones");
        QTest::addColumn<bool>("shared");
        QTest::newRow("a drone on loopback") << QStringList{"127.0.0.2"} << true;
        QTest::newRow("a drone away") << QStringList{kAwayDrone} << false;
        QTest::newRow("no address") << QStringList{"drone"} << false;
        QTest::newRow("one of two on loopback") << QStringList{kAwayDrone, "127.0.0.3"} << true;
    }
    void commandBindMode()
    {
        QFETCH(QStringList, drones);
        QFETCH(bool, shared);
        QList<QHostAddress> addresses;
        for (const QString &d : drones)
            addresses << QHostAddress(d);
        QCOMPARE(peer::commandBindMode(addresses) != QAbstractSocket::DontShareAddress, shared);
    }

    // Another copy of the program, or a script, holds the command port the
    // way such programs bind: a drone that is not on loopback (here: no
    // address at all; the window is never pointed away from loopback) gets
    // the port to itself or the failure is shown; a drone on loopback
    // shares it with its simulator.
    void commandPortHeld_data()
    {
        QTest::addColumn<int>("holderMode");
        QTest::addColumn<bool>("loopbackDrone");
        QTest::addColumn<bool>("bound");
        const int shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        const int exclusive = QAbstractSocket::DontShareAddress;
        QTest::newRow("shared holder, drone not on loopback: refused") << shared << false << false;
        QTest::newRow("exclusive holder, drone not on loopback: refused") << exclusive << false << false;
        QTest::newRow("shared holder, drone on loopback: shared") << shared << true << true;
        QTest::newRow("exclusive holder, drone on loopback: refused") << exclusive << true << false;
    }
    void commandPortHeld()
    {
        QFETCH(int, holderMode);
        QFETCH(bool, loopbackDrone);
        QFETCH(bool, bound);
        WindowFixture f;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::BindMode(holderMode)));
        f.cnt.LocalPortEF->setText(QString::number(holder.localPort()));
        if (!loopbackDrone)
            f.cnt.AddressEF->setText(QStringLiteral("drone"));
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        pointAt(f.cnt, f.peer);
        if (bound) {
            QCOMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl() + "Dissconnected..." + nl());
        } else {
            QCOMPARE(logWithoutFlightLog(f.cnt), "error..." + nl() + "Error: "
                                          + QString::number(QAbstractSocket::AddressInUseError) + nl());
        }
    }

    // A send refused before it leaves (no address, no port) is a socket
    // failure like any other: Disconnect reports it.
    void refusedSendIsReportedAtDisconnect_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("code");
        QTest::newRow("no address") << "drone" << "" << int(QAbstractSocket::HostNotFoundError);
        QTest::newRow("port 0") << "" << "0" << int(QAbstractSocket::UnsupportedSocketOperationError);
    }
    void refusedSendIsReportedAtDisconnect()
    {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(int, code);
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        if (!address.isEmpty())
            f.cnt.AddressEF->setText(address);
        if (!port.isEmpty())
            f.cnt.PortEF->setText(port);
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "command: error..." + nl() + "Error: " + QString::number(code) + nl());
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());
    }
};

QTEST_MAIN(TestPeers)
#include "test_peers.moc"
