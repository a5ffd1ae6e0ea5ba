// Telemetry: decoding the drone's state datagrams, and the receiver that
// shows them in status labels 1 to 8.

#include "Fixture.h"

#include "common/Platform.h"
#include "link/TelemetryDecoder.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <QUdpSocket>

namespace {

// The port the receiver binds; the tests send state datagrams to it and probe it with an exclusive
// bind to see whether the controller still holds it.
constexpr quint16 kTelemetryPort = 8890;

const QByteArray kState =
    "bat:87;time:12;h:30;templ:60;temph:63;pitch:1;roll:-2;yaw:90;baro:-12.34;tof:10;"
    "agx:-5.00;agy:3.00;agz:-998.00;";

// What the drone itself sends: more keys, and CR LF after the last ";".
const QByteArray kDroneState =
    "mid:-1;x:0;y:0;z:0;mpry:0,0,0;pitch:0;roll:2;yaw:-45;vgx:0;vgy:0;vgz:0;templ:83;"
    "temph:85;tof:10;h:0;bat:90;baro:-57.91;time:0;agx:-4.00;agy:-14.00;agz:-1000.00;\r\n";

// The eight texts kState puts in labels 1 to 8: bat, time, h, "templ - temph", the three angles,
// baro, the three accelerations and tof; le joins the lines of the labels that hold several keys.
QStringList stateTexts(const QString &le)
{
    return {"87", "12", "30", "60 - 63", "pitch: 1" + le + "roll: -2" + le + "yaw: 90",
            "-12.34", "agx: -5.00" + le + "agy: 3.00" + le + "agz: -998.00", "10"};
}

// The same for kDroneState: its keys come in another order and it has extra keys and a CR LF
// ending, yet the texts come out in label order and nothing of the CR LF shows.
QStringList droneStateTexts(const QString &le)
{
    return {"90", "0", "0", "83 - 85", "pitch: 0" + le + "roll: 2" + le + "yaw: -45",
            "-57.91", "agx: -4.00" + le + "agy: -14.00" + le + "agz: -1000.00", "10"};
}

// kState without the field of one key.
QByteArray without(const QByteArray &key)
{
    // Splitting on ';' leaves an empty last field after the final ';', so join puts the trailing
    // ';' back.
    QList<QByteArray> fields = kState.split(';');
    // Matching "key:" as a prefix removes only that key: without("h") drops "h:30" but keeps
    // "temph:63".
    fields.removeIf([&](const QByteArray &f) { return f.startsWith(key + ':'); });
    return fields.join(';');
}

QByteArray reversedFields(const QByteArray &datagram)
{
    // The empty field after the trailing ';' ends up first, so the result begins with ';' and the
    // decoder also meets an empty field.
    QList<QByteArray> fields = datagram.split(';');
    std::reverse(fields.begin(), fields.end());
    return fields.join(';');
}

// ---- the receiver in the window ---------------------------------------

const QString kOld = QStringLiteral("old");

// One datagram of the receive test, from the fixture's peer or, when foreign, from the second
// peer.
struct Step {
    bool foreign = false;   // sent by someone who is not the drone
    QByteArray payload;
};
using Steps = QList<Step>;

Step drone(const QByteArray &payload) { return {false, payload}; }
Step stranger(const QByteArray &payload) { return {true, payload}; }

// All twelve labels: kOld where telemetry leaves them, then the given
// texts from label 1 on.
QStringList labelsShowing(const QStringList &fromLabel1)
{
    // Label 0 and labels 9 to 11 keep kOld; for example {"50", "7"} sets labels 1 and 2 and leaves
    // 3 to 8 as kOld.
    QStringList all(12, kOld);
    for (int i = 0; i < fromLabel1.size(); ++i)
        all[1 + i] = fromLabel1[i];
    return all;
}

const QHostAddress kHere(QHostAddress::LocalHost);

// Binds the telemetry port exclusively: succeeds only while no socket of
// the controller holds it.
bool portIsFree(QUdpSocket &probe)
{
    // DontShareAddress makes the bind fail while another socket holds the port; once bound, the
    // probe itself receives the datagrams sent to that port.
    return probe.bind(kHere, kTelemetryPort, QAbstractSocket::DontShareAddress);
}

} // namespace

// Registers Steps so it can be a column of receive_data.
Q_DECLARE_METATYPE(Steps)

class TestTelemetry : public QObject {
    Q_OBJECT
private slots:
    void labelTexts_data()
    {
        const QString le = QStringLiteral("\r\n");
        const QStringList all = stateTexts(le);
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("every shown key") << kState << all;
        QTest::newRow("the drone's own datagram") << kDroneState << droneStateTexts(le);
        QTest::newRow("key order does not matter") << reversedFields(kState) << all;
        QTest::newRow("first two keys only") << QByteArray("bat:50;time:7") << QStringList{"50", "7"};
        QTest::newRow("no bat: nothing") << without("bat") << QStringList{};
        // Labels stop at the first key that is missing: without h, only bat and time show, and
        // without bat nothing shows.
        QTest::newRow("no h") << without("h") << all.mid(0, 2);
        QTest::newRow("templ without temph") << without("temph") << all.mid(0, 3);
        QTest::newRow("no yaw") << without("yaw") << all.mid(0, 4);
        QTest::newRow("no baro") << without("baro") << all.mid(0, 5);
        QTest::newRow("no agz") << without("agz") << all.mid(0, 6);
        QTest::newRow("no tof") << without("tof") << all.mid(0, 7);
        QTest::newRow("later field wins") << QByteArray("bat:10;bat:20") << QStringList{"20"};
        QTest::newRow("second colon ends the value") << QByteArray("bat:1:2;time:3") << QStringList{"1", "3"};
        // A field without a colon still counts as its key with an empty value, so the labels after
        // it still show.
        QTest::newRow("fields without colon") << QByteArray("bat;time") << QStringList{"", ""};
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QStringList verbatim = all;
        verbatim[0] = "087";
        verbatim[5] = "-12.345678";
        QTest::newRow("values verbatim")
            << QByteArray(kState).replace("bat:87", "bat:087").replace("baro:-12.34", "baro:-12.345678")
            << verbatim;
        QTest::newRow("UTF-8") << QByteArray("bat:\xc2\xb0;time:\xc3\x9f") << QStringList{"°", "ß"};
        // A malformed key in another field does not stop the decoding of the others.
        QTest::newRow("malformed UTF-8 in another field") << QByteArray("\xff\xfe:1;") + kState << all;
        QTest::newRow("malformed UTF-8 in a value")
            << QByteArray("bat:8\xff;time:1") << QStringList{QStringLiteral("8\uFFFD"), "1"};
    }
    void labelTexts()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, texts);
        QCOMPARE(telemetry::labelTexts(datagram, QStringLiteral("\r\n")), texts);
    }

    void keyTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("text after a second colon dropped") << "x:1:2" << "x" << "1";
        QTest::newRow("no colon: empty value") << "bat;time" << "time" << "";
        // The CR LF after the last ';' is a field of its own, a key with an empty value.
        QTest::newRow("the text after the last ; is a field") << "bat:1;\r\n" << "\r\n" << "";
        QTest::newRow("empty key") << ":5;a:1" << "" << "5";
    }
    void keyTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const telemetry::KeyTable table = telemetry::keyTable(text);
        QVERIFY(table.contains(key));
        QCOMPARE(table.value(key), value);
    }

    void receive_data()
    {
        // The window joins multi-line labels with the platform's line end, not the "\r\n" of the
        // decoder test.
        const QStringList all = stateTexts(platform::lineEnd());
        QStringList droneThenBat = droneStateTexts(platform::lineEnd());
        // "bat:33" carries only bat, so label 1 shows 33 while labels 2 to 8 keep what kDroneState
        // put there.
        droneThenBat[0] = "33";
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one datagram") << Steps{drone(kState)} << labelsShowing(all);
        QTest::newRow("the drone's own datagram")
            << Steps{drone(kDroneState)} << labelsShowing(droneStateTexts(platform::lineEnd()));
        QTest::newRow("partial keeps the later labels")
            << Steps{drone("bat:50;time:7")} << labelsShowing({"50", "7"});
        QTest::newRow("queued datagrams all handled, in order")
            << Steps{drone(kState), drone(kDroneState), drone("bat:33")} << labelsShowing(droneThenBat);
        QTest::newRow("empty datagram, then the next")
            << Steps{drone(""), drone(kState)} << labelsShowing(all);
        QTest::newRow("malformed UTF-8, then the next")
            << Steps{drone("\xff\xfe\xfd"), drone(kState)} << labelsShowing(all);
        QTest::newRow("no keys, then the next")
            << Steps{drone("hello"), drone("bat:1;time:2")} << labelsShowing({"1", "2"});
        QTest::newRow("foreign sender dropped")
            << Steps{stranger(kState), drone("bat:50;time:7")} << labelsShowing({"50", "7"});
    }
    void receive()
    {
        QFETCH(Steps, steps);
        QFETCH(QStringList, shown);
        WindowFixture f;
        // A second sender on another loopback address, which the controller must tell apart from
        // the drone.
        LoopbackPeer other(0, QHostAddress(QStringLiteral("127.0.0.3")));
        f.connect();
        // Every label starts as kOld so that labels telemetry leaves alone can be told from those
        // it sets.
        setStatusTexts(f.cnt, kOld);
        const QString log = f.cnt.logText();
        // Counts what reaches the recorder; telemetry must hand nothing over.
        QSignalSpy handed(&f.rec, &RecWin::handedOver);

        // Everything is queued before the event loop runs again.
        for (const Step &s : steps)
            (s.foreign ? other : f.peer).sendTo(kHere, kTelemetryPort, s.payload);

        // Waits until every queued datagram has been handled; the list compared covers all twelve
        // labels.
        QTRY_COMPARE(statusTexts(f.cnt), shown);
        // Telemetry is neither logged nor recorded nor answered; a stranger
        // is named once.
        const bool foreign = std::any_of(steps.cbegin(), steps.cend(),
                                         [](const Step &s) { return s.foreign; });
        // Besides the flight log, the log gains one notice naming the stranger's address and port,
        // or nothing at all.
        QCOMPARE(logWithoutFlightLog(f.cnt),
                 foreign ? log + foreignNotice(other.address(), other.port()) + platform::lineEnd()
                         : log);
        QCOMPARE(handed.count(), 0);
        // The drone's peer receives no answer to telemetry.
        QVERIFY(f.peer.received().isEmpty());
    }

    void disconnectReleasesThePort()
    {
        WindowFixture f;
        f.connect();
        f.peer.sendTo(kHere, kTelemetryPort, kState);
        // Label 0 and labels 9 on keep their texts; labels 1 to 8 take kState's.
        const QStringList shown = statusTexts(f.cnt).mid(0, 1) + stateTexts(platform::lineEnd())
                                  + statusTexts(f.cnt).mid(9);
        QTRY_COMPARE(statusTexts(f.cnt), shown);
        {
            // The scope ends this socket before the disconnect, so only the controller's socket
            // could still hold the port.
            QUdpSocket held;
            QVERIFY(!portIsFree(held));
        }

        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        // Leaving closes the telemetry socket, which lets the probe bind below.
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::UnconnectedState);
        QUdpSocket probe;
        QVERIFY(portIsFree(probe));
        f.peer.sendTo(kHere, kTelemetryPort, "bat:1;time:2");
        // The datagram now reaches the probe and not the controller.
        QTRY_VERIFY(probe.hasPendingDatagrams());
        // Lets any handler still pending run, so a label changed late would fail the comparison.
        QCoreApplication::processEvents();
        // The last values stay shown.
        QCOMPARE(statusTexts(f.cnt), shown);
    }

    void hiddenButtonsTouchOnlyTheTelemetrySocket()
    {
        WindowFixture f;
        const QString log = f.cnt.logText();

        QTest::mouseClick(f.cnt.ConnPM1, Qt::LeftButton);
        // The hidden connect binds only the telemetry socket and writes nothing to the log.
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(logWithoutFlightLog(f.cnt), log);
        f.peer.sendTo(kHere, kTelemetryPort, "bat:1;time:2");
        // Telemetry shows without the command socket being connected.
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("1"));

        f.connect();
        const QString connectedLog = f.cnt.logText();
        QTest::mouseClick(f.cnt.LeavePM1, Qt::LeftButton);
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::UnconnectedState);
        // The hidden leave closes only the telemetry socket; the command socket stays bound.
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        QCOMPARE(logWithoutFlightLog(f.cnt), connectedLog);
        QUdpSocket probe;
        QVERIFY(portIsFree(probe));
    }
};

QTEST_MAIN(TestTelemetry)
#include "test_telemetry.moc"
