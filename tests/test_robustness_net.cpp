// The controller's sockets at the edges: malformed and extreme datagrams
// from the drone, a flood from someone else, port fields that hold no port,
// and ports that another program holds. The controller keeps working
// through each of them.

#include "Fixture.h"
#include "Proc.h"

#include "common/Platform.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <optional>

namespace {

constexpr quint16 kCommandPort = 8889;
constexpr quint16 kTelemetryPort = 8890;
constexpr int kLargestPayload = 65507;   // the largest UDP payload over IPv4
constexpr int kAttitudeQuery = 21;       // its answer goes to label 5, ";" making line ends
const QHostAddress kHere(QHostAddress::LocalHost);
const QString kOld = QStringLiteral("old");

const QByteArray kState =
    "bat:87;time:12;h:30;templ:60;temph:63;pitch:1;roll:-2;yaw:90;baro:-12.34;tof:10;"
    "agx:-5.00;agy:3.00;agz:-998.00;";

QString nl()
{
    return platform::lineEnd();
}

QStringList stateTexts()
{
    return {"87", "12", "30", "60 - 63", "pitch: 1" + nl() + "roll: -2" + nl() + "yaw: 90",
            "-12.34", "agx: -5.00" + nl() + "agy: 3.00" + nl() + "agz: -998.00", "10"};
}

// All twelve labels: kOld, with the given texts from label `first` on.
QStringList labelsShowing(int first, const QStringList &texts)
{
    QStringList all(12, kOld);
    for (int i = 0; i < texts.size(); ++i)
        all[first + i] = texts[i];
    return all;
}

bool allPlainText(const CntWin &w)
{
    for (const QLabel *l : w.StaLv) {
        if (l->textFormat() != Qt::PlainText)
            return false;
    }
    return true;
}

// Datagram n of a flood: what the drone itself could send (replies, query
// answers, telemetry) mixed with junk of many sizes up to the largest,
// about 4 KB on average.
QByteArray floodDatagram(int n)
{
    switch (n % 8) {
    case 0: return "ok";
    case 1: return "error";
    case 2: return kState;
    case 3: return "a;b;" + QByteArray::number(n);
    case 7:
        if (n % 64 == 7)
            return QByteArray(kLargestPayload, 'L');
        return QByteArray(n % 3000, char(0x80 + n % 128));
    default: return QByteArray(n * 131 % 16000, char('A' + n % 26));
    }
}

// Sends n datagrams to both of the controller's ports, a batch at a time,
// letting the controller take each batch before the next.
void flood(LoopbackPeer &from, CntWin &w, int n)
{
    constexpr int kBatch = 10;
    const quint16 commandPort = w.udps->localPort();
    for (int i = 0; i < n; i += kBatch) {
        for (int k = i; k < i + kBatch && k < n; ++k) {
            const QByteArray d = floodDatagram(k);
            from.sendTo(kHere, commandPort, d);
            from.sendTo(kHere, kTelemetryPort, d);
        }
        // Bounded: a controller that stopped reading lets the kernel drop
        // the rest, which the checks after the flood then show.
        QDeadlineTimer deadline(5000);
        do {
            QCoreApplication::processEvents();
        } while ((w.udps->hasPendingDatagrams() || w.udpr->hasPendingDatagrams())
                 && !deadline.hasExpired());
    }
}

} // namespace

class TestRobustnessNet : public QObject {
    Q_OBJECT
private slots:
    // Whatever the drone answers on the command socket lands as plain text
    // in the label of the last query; a later "ok" is logged as always.
    void edgeReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("label");   // label 5's text after it
        const QByteArray largest = QByteArray("pitch:1;").repeated(kLargestPayload / 8 + 1).left(kLargestPayload);
        QTest::newRow("0 bytes") << QByteArray() << "";
        QTest::newRow("65,507 bytes") << largest << QString::fromLatin1(largest).replace(u';', nl());
        QTest::newRow("malformed UTF-8") << QByteArray("a\xFF\xFE" "b\xC3") << QStringLiteral("a\uFFFD\uFFFDb\uFFFD");
        QTest::newRow("NUL inside") << QByteArray("12\0" "34", 5) << QStringLiteral("12") + QChar(0) + "34";
        QTest::newRow("; only") << QByteArray(";") << nl();
        QTest::newRow(": only") << QByteArray(":") << ":";
        QTest::newRow("markup") << QByteArray("<img src=x>") << "<img src=x>";
    }
    void edgeReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, label);
        WindowFixture f;
        f.connect();
        setStatusTexts(f.cnt, kOld);
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ComPB[kAttitudeQuery], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{"attitude?"});

        f.answer(reply);
        QTRY_COMPARE(statusTexts(f.cnt), labelsShowing(5, {label}));
        QVERIFY(allPlainText(f.cnt));
        QCOMPARE(logWithoutFlightLog(f.cnt), QStringLiteral("attitude?: "));

        f.answer("ok");
        QVERIFY(f.waitForLog("attitude?: ok" + nl()));
        QCOMPARE(logWithoutFlightLog(f.cnt), "attitude?: ok" + nl());
        QCOMPARE(statusTexts(f.cnt), labelsShowing(5, {label}));
    }

    // The same on the telemetry socket: labels show what the datagram
    // holds, as plain text, and the next datagram is shown as usual.
    void edgeTelemetry_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("shown");   // labels 1 on after it
        QByteArray largest = kState + "pad:";
        largest += QByteArray(kLargestPayload - largest.size(), 'x');
        QTest::newRow("0 bytes") << QByteArray() << QStringList{};
        QTest::newRow("65,507 bytes") << largest << stateTexts();
        QTest::newRow("malformed UTF-8") << QByteArray("bat:\xFF;time:\xC3\xA9\xFE;h:\xE2\x82;\xF0")
                                         << QStringList{"\uFFFD", "\u00E9\uFFFD", "\uFFFD\uFFFD"};
        QTest::newRow("NUL inside") << QByteArray("bat:1;time:2;h:3\0" "4;", 18)
                                    << QStringList{"1", "2", QStringLiteral("3") + QChar(0) + "4"};
        QTest::newRow("; only") << QByteArray(";") << QStringList{};
        QTest::newRow(": only") << QByteArray(":") << QStringList{};
        QTest::newRow("markup") << QByteArray("bat:<b>9</b>;time:<br>") << QStringList{"<b>9</b>", "<br>"};
    }
    void edgeTelemetry()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, shown);
        WindowFixture f;
        f.connect();
        setStatusTexts(f.cnt, kOld);
        const QString log = f.cnt.logText();
        QSignalSpy handed(&f.rec, &RecWin::handedOver);

        f.peer.sendTo(kHere, kTelemetryPort, datagram);
        if (!shown.isEmpty())
            QTRY_COMPARE(statusTexts(f.cnt), labelsShowing(1, shown));
        QVERIFY(allPlainText(f.cnt));

        // The next one changes labels 1 and 2 only: the rest still show
        // what the odd one left there.
        f.peer.sendTo(kHere, kTelemetryPort, "bat:50;time:7");
        QStringList after = shown;
        while (after.size() < 2)
            after << QString();
        after[0] = "50";
        after[1] = "7";
        QTRY_COMPARE(statusTexts(f.cnt), labelsShowing(1, after));
        QCOMPARE(logWithoutFlightLog(f.cnt), log);
        QCOMPARE(handed.count(), 0);
        QVERIFY(f.peer.received().isEmpty());
    }

    // Thousands of datagrams from a stranger on both ports change nothing,
    // and memory stays flat from a flood to one ten times larger. The
    // drone is heard as usual afterwards.
    void strangerFloodIsDropped()
    {
        WindowFixture f;
        f.connect();
        QTest::mouseClick(f.cnt.ComPB[kAttitudeQuery], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        setStatusTexts(f.cnt, kOld);
        const QString log = f.cnt.logText();
        QSignalSpy handed(&f.rec, &RecWin::handedOver);
        LoopbackPeer stranger(0, QHostAddress(QStringLiteral("127.0.0.3")));

        flood(stranger, f.cnt, 2000);
        const qint64 warm = proc::statusKiB(0, "VmRSS:");
        flood(stranger, f.cnt, 20000);
        const qint64 after = proc::statusKiB(0, "VmRSS:");
        QVERIFY(warm > 0 && after > 0);
        qInfo("resident memory: %lld KiB after 2,000 datagrams to each port, %lld KiB after 20,000 more",
              warm, after);
        // The larger flood carried about 170 MB; keeping a tenth of it
        // would exceed this twice over. AddressSanitizer holds freed memory
        // back on purpose, so resident memory says nothing there.
#if defined(__SANITIZE_ADDRESS__)
        qInfo("memory bound not checked under AddressSanitizer");
#else
        QVERIFY2(after - warm < 8 * 1024,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(after - warm)));
#endif
        QCOMPARE(statusTexts(f.cnt), QStringList(12, kOld));
        // One line names the stranger, however much it sends.
        const QString named = foreignNotice(stranger.address(), stranger.port()) + nl();
        QCOMPARE(log, "Connect to 127.0.0.2" + nl() + "attitude?: ");
        QCOMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl() + named + "attitude?: ");
        QCOMPARE(handed.count(), 0);

        f.answer("a;b");
        f.peer.sendTo(kHere, kTelemetryPort, "bat:50;time:7");
        QTRY_COMPARE(statusTexts(f.cnt), labelsShowing(1, {"50", "7", kOld, kOld, "a" + nl() + "b"}));
        f.answer("ok");
        QVERIFY(f.waitForLog("Connect to 127.0.0.2" + nl() + named + "attitude?: ok" + nl()));
    }

    // A port field that holds no port: Connect logs the socket error line,
    // binds no command socket (not even the number cut to 16 bits) and
    // sends nothing; a valid port then connects as usual.
    void portFieldWithoutAPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("cut");   // the number cut to 16 bits
        QTest::newRow("99999") << "99999" << 99999 % 65536;
        QTest::newRow("-1") << "-1" << 65535;
    }
    void portFieldWithoutAPort()
    {
        QFETCH(QString, port);
        QFETCH(int, cut);
        WindowFixture f;
        f.cnt.PortEF->setText(port);
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "error..." + nl());
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::UnconnectedState);
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress::AnyIPv4, quint16(cut), QAbstractSocket::DontShareAddress));
        }
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "error..." + nl() + "command: error..." + nl());
        f.peer.settle(50);
        QVERIFY(f.peer.received().isEmpty());

        pointAt(f.cnt, f.peer);
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl());
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.udps->localPort(), f.peer.port());
        f.cnt.DoCmd("command");
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads(), QStringList{"command"});
    }

    // Another program holds the port without sharing it: Connect logs the
    // failure and binds what it can; once the port is free, Connect works.
    void portHeldByAnotherProgram_data()
    {
        QTest::addColumn<quint16>("held");
        QTest::addColumn<QString>("log");   // after Connect, address 127.0.0.2
        QTest::newRow("command port 8889") << kCommandPort << "error..." + nl();
        QTest::newRow("telemetry port 8890")
            << kTelemetryPort << "error..." + nl() + "Connect to 127.0.0.2" + nl();
    }
    void portHeldByAnotherProgram()
    {
        QFETCH(quint16, held);
        QFETCH(QString, log);
        WindowFixture f;
        // The controller binds the port it sends to, so for 8889 the drone
        // is on 8889 too; its stand-in can bind there only once the holder
        // has left.
        std::optional<LoopbackPeer> ownDrone;
        const bool commandHeld = held == kCommandPort;
        if (commandHeld)
            f.cnt.PortEF->setText(QString::number(kCommandPort));

        std::optional<QUdpSocket> holder(std::in_place);
        QVERIFY(holder->bind(QHostAddress::AnyIPv4, held, QAbstractSocket::DontShareAddress));
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), log);
        QCOMPARE(f.cnt.udps->state(),
                 commandHeld ? QAbstractSocket::UnconnectedState : QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.udpr->state(),
                 commandHeld ? QAbstractSocket::BoundState : QAbstractSocket::UnconnectedState);
        if (!commandHeld) {
            // Commands still go out and their answers come back.
            f.cnt.DoCmd("command");
            QVERIFY(f.peer.waitFor(1));
            f.answer("ok");
            QVERIFY(f.waitForLog("command: ok" + nl()));
        }

        holder.reset();
        if (commandHeld)
            ownDrone.emplace(kCommandPort);
        LoopbackPeer &drone = commandHeld ? *ownDrone : f.peer;
        drone.clear();
        pointAt(f.cnt, drone);
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "Connect to 127.0.0.2" + nl());
        QCOMPARE(f.cnt.udps->state(), QAbstractSocket::BoundState);
        QCOMPARE(f.cnt.udps->localPort(), drone.port());
        QCOMPARE(f.cnt.udpr->state(), QAbstractSocket::BoundState);
        f.cnt.DoCmd("command");
        QVERIFY(drone.waitFor(1));
        QCOMPARE(drone.payloads(), QStringList{"command"});
        drone.reply("ok");
        drone.sendTo(kHere, kTelemetryPort, "bat:50");
        QVERIFY(f.waitForLog("Connect to 127.0.0.2" + nl() + "command: ok" + nl()));
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("50"));
    }

    // A command still waiting for its answer keeps its line whole: the
    // telemetry port's failure at Connect is a line of its own.
    void telemetryPortFailureIsALineOfItsOwn()
    {
        WindowFixture f;
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, kTelemetryPort, QAbstractSocket::DontShareAddress));
        f.cnt.DoCmd("command");
        QVERIFY(f.peer.waitFor(1));
        QTest::mouseClick(f.cnt.ConnPM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "error..." + nl() + "command: Connect to 127.0.0.2" + nl());
    }
};

QTEST_MAIN(TestRobustnessNet)
#include "test_robustness_net.moc"
