// What follows the controller's flights: the flight log of each Connect,
// the plots, the track measured over a mission pad (from the drone's own
// values and from the simulator of each version), the playback marker, and
// the line that tells when no telemetry arrives at all.

#include "Fixture.h"
#include "LoopbackPeer.h"
#include "SimServer.h"

#include "app/App.h"
#include "common/Platform.h"
#include "flightlog/Columns.h"
#include "flightlog/Commands.h"
#include "flightlog/Csv.h"
#include "link/DroneLink.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "plan/DroneRules.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/flightpath/PathView.h"
#include "ui/recplay/RecWin.h"
#include "ui/telemetry/TelemetryWin.h"

#include <QDir>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr quint16 kTelemetryPort = 8890;
const QHostAddress kHere(QHostAddress::LocalHost);

QString nl()
{
    return platform::lineEnd();
}

// The flight log the message log names.
QString loggedFlightLog(const CntWin &cnt)
{
    const QRegularExpression line(QStringLiteral("Flight log: (.*\\.csv)"));
    return QDir::fromNativeSeparators(line.match(cnt.logText()).captured(1));
}

} // namespace

class TestFollow : public QObject {
    Q_OBJECT
private slots:
    // Each Connect writes its states to a file of its own, and the plots
    // get them too; Disconnect ends the file.
    void flightLogAndPlotsFollowEachConnect()
    {
        WindowFixture f;
        f.connect();
        QVERIFY(App::hasTelemetryWin());
        QVERIFY(!App::TelemetryWin().isVisible());
        // No state yet, no file.
        QVERIFY(loggedFlightLog(f.cnt).isEmpty());
        f.peer.sendTo(kHere, kTelemetryPort, "bat:87;h:30;\r\n");
        f.peer.sendTo(kHere, kTelemetryPort, "bat:86;h:40;\r\n");
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("86"));
        const QString first = loggedFlightLog(f.cnt);
        QVERIFY2(first.startsWith(f.folder->filePath(QStringLiteral("FlightLogs"))), qPrintable(f.cnt.logText()));
        QCOMPARE(f.cnt.logText().count(QStringLiteral("Flight log: ")), 1);
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);

        flightlog::Log log;
        QString reason;
        QVERIFY2(flightlog::readLogFile(first, &log, &reason), qPrintable(reason));
        QCOMPARE(log.rows.size(), 2);
        const qsizetype bat = log.columns.indexOf(QStringLiteral("bat"));
        QCOMPARE(log.rows[0].cells[bat], 87.0);
        QCOMPARE(log.rows[1].cells[bat], 86.0);
        App::TelemetryWin().refresh();
        QCOMPARE(App::TelemetryWin().curve(flightlog::columnIndex("bat"))->count(), 2);

        // The next Connect: a new file, the plots start again.
        f.cnt.PushButton3_Action();
        f.connect();
        f.peer.sendTo(kHere, kTelemetryPort, "bat:85");
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("85"));
        const QString second = loggedFlightLog(f.cnt);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
    }

    // The commands of a flight go beside its log, on its clock: each with
    // its answer or "no answer", stick values owed none.
    void commandsKeptBesideTheLog()
    {
        WindowFixture f;
        f.cnt.link().setAnswerBaseMs(300);
        f.connect();
        f.cnt.DoCmd(QStringLiteral("command"));
        QVERIFY(f.peer.waitFor(1));
        f.answer("ok");
        f.peer.sendTo(kHere, kTelemetryPort, "bat:87;h:0;\r\n");
        QTRY_VERIFY(!loggedFlightLog(f.cnt).isEmpty());
        f.cnt.DoCmd(QStringLiteral("battery?"));
        QVERIFY(f.peer.waitFor(2));
        f.answer("87");
        QTRY_VERIFY(f.cnt.StaLv[0]->text() == QStringLiteral("87") || f.cnt.logText().contains(QStringLiteral("87")));
        f.cnt.DoCmd(QStringLiteral("rc 0 30 0 0"));
        f.cnt.DoCmd(QStringLiteral("rc 0 0 0 0"));
        f.cnt.DoCmd(QStringLiteral("speed?"));   // never answered
        QTest::qWait(500);
        f.peer.sendTo(kHere, kTelemetryPort, "bat:86;h:0;\r\n");
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("86"));
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);

        const QString logPath = loggedFlightLog(f.cnt);
        QList<flightlog::CommandRecord> commands;
        QString reason;
        QVERIFY2(flightlog::readCommandsFile(flightlog::commandsPathFor(logPath), &commands, &reason),
                 qPrintable(reason));
        QStringList rows;
        for (const flightlog::CommandRecord &c : commands)
            rows << c.command + u'|' + c.answer + u'|' + (c.noAnswer ? QStringLiteral("no answer") : QString());
        QCOMPARE(rows, (QStringList{"command|ok|", "battery?|87|", "rc 0 30 0 0||", "rc 0 0 0 0||",
                                    "speed?||no answer"}));
        // On the log's clock: the states came before and after them.
        flightlog::Log log;
        QVERIFY(flightlog::readLogFile(logPath, &log, &reason));
        QCOMPARE(log.rows.size(), 2);
        const double firstState = log.rows[0].cells[0];
        const double lastState = log.rows[1].cells[0];
        QVERIFY(commands[0].sentS >= 0 && commands[0].sentS <= firstState);
        QVERIFY(commands[1].sentS >= firstState && commands[1].answerS >= commands[1].sentS);
        QVERIFY(commands[4].sentS + 0.4 <= lastState);
    }

    void flightPathShowsTheMeasuredTrack()
    {
        WindowFixture f;
        FlightPathWin &path = App::FlightPathWin();
        f.connect();
        // No pad seen (2.0, 3.0) and detection off (3.0) carry no position.
        f.peer.sendTo(kHere, kTelemetryPort, "mid:-1;x:0;y:0;z:0;mpry:0,0,0;bat:80;\r\n");
        f.peer.sendTo(kHere, kTelemetryPort, "mid:-1;x:-100;y:-100;z:-100;mpry:0,0,0;bat:80;\r\n");
        f.peer.sendTo(kHere, kTelemetryPort, "mid:-2;x:-200;y:-200;z:-200;mpry:0,0,0;bat:80;\r\n");
        f.peer.sendTo(kHere, kTelemetryPort, "mid:1;x:10;y:20;z:30;mpry:0,0,0;bat:80;\r\n");
        f.peer.sendTo(kHere, kTelemetryPort, "mid:8;x:11;y:21;z:31;mpry:0,0,0;bat:79;\r\n");
        QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("79"));
        QCOMPARE(path.scene().measured.size(), 2);
        QCOMPARE(path.scene().measured.first().padId, 1);
        f.cnt.PushButton3_Action();
        f.connect();   // a new flight, a new track
        QCOMPARE(path.scene().measured.size(), 0);
    }

    // The simulator of each version, flown by the controller: its pad m1
    // under the take-off spot is measured once "mon" is sent and the drone
    // is up, and never before.
    void flightPathShowsTheSimulatorsPad_data()
    {
        QTest::addColumn<QString>("sdk");
        QTest::newRow("2.0") << "2.0";
        QTest::newRow("3.0") << "3.0";
    }
    void flightPathShowsTheSimulatorsPad()
    {
        QFETCH(QString, sdk);
        WindowFixture f;
        FlightPathWin &path = App::FlightPathWin();
        sim::ServerOptions options;
        options.address = QHostAddress(QStringLiteral("127.0.0.2"));
        options.port = 0;
        options.timeScale = 0.05;
        options.model.sdk = *plan::sdkFromName(sdk);
        sim::SimServer drone(options);
        QString error;
        QVERIFY2(drone.start(&error), qPrintable(error));
        requireLoopback(drone.address());
        f.cnt.AddressEF->setText(drone.address().toString());
        f.cnt.PortEF->setText(QString::number(drone.port()));
        f.cnt.LocalPortEF->setText(QString::number(drone.port()));
        f.connect();
        f.cnt.DoCmd(QStringLiteral("command"));
        QVERIFY(f.waitForLog(QStringLiteral("command: ok")));
        // States flow, detection off or nothing seen on the floor: no track.
        f.cnt.DoCmd(QStringLiteral("mon"));
        QVERIFY(f.waitForLog(QStringLiteral("mon: ok")));
        QTest::qWait(500);
        QCOMPARE(path.scene().measured.size(), 0);
        f.cnt.DoCmd(QStringLiteral("takeoff"));
        QTRY_VERIFY_WITH_TIMEOUT(!path.scene().measured.isEmpty(), 10000);
        const flightview::MeasuredPoint &over = path.scene().measured.last();
        QCOMPARE(over.padId, 1);
        QVERIFY(over.point.x == 0 && over.point.y == 0 && over.point.z > 0);
        drone.shutdown();
    }

    void flightPathFollowsThePlayback()
    {
        WindowFixture f;
        FlightPathWin &path = App::FlightPathWin();
        f.rec.setMjText(0, QStringLiteral("command:WAIT1\r\ntakeoff:WAIT600\r\nland\r\n"));
        path.refresh();
        QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
        QTRY_COMPARE(path.scene().flownStep, qsizetype(1));   // takeoff, on line 2
        QTest::mouseClick(f.rec.StopBB, Qt::LeftButton);
        QCOMPARE(path.scene().flownStep, qsizetype(-1));
    }

    // A drone that answers "command" but whose state never arrives: a
    // firewall may be dropping it, and the log says so, once.
    void missingTelemetryIsTold_data()
    {
        QTest::addColumn<bool>("stateArrives");
        QTest::newRow("no state") << false;
        QTest::newRow("a state") << true;
    }
    void missingTelemetryIsTold()
    {
        QFETCH(bool, stateArrives);
        WindowFixture f;
        f.connect();
        f.cnt.PushButton3_Action();
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(1));
        f.answer("ok");
        if (stateArrives)
            f.peer.sendTo(kHere, kTelemetryPort, "bat:50");
        const QString told = "command: ok" + nl()
                             + QStringLiteral("No telemetry arrives from 127.0.0.2: a firewall may be "
                                              "blocking UDP port 8890 for this program.")
                             + nl();
        if (stateArrives) {
            // Nothing is told: wait past the patience, counted from the
            // moment the "ok" was taken in (and the state with it).
            QVERIFY(f.waitForLog("command: ok" + nl()));
            QTRY_COMPARE(f.cnt.StaLv[1]->text(), QStringLiteral("50"));
            QTest::qWait(DroneLink::kTelemetryPatienceMs + 300);
        } else {
            QVERIFY(f.waitForLog(told, DroneLink::kTelemetryPatienceMs + 10000));
        }
        QCOMPARE(logWithoutFlightLog(f.cnt), stateArrives ? "command: ok" + nl() : told);
        // Once only: nothing more is told in the patience after the next "ok".
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QVERIFY(f.peer.waitFor(2));
        f.answer("ok");
        if (stateArrives)
            f.peer.sendTo(kHere, kTelemetryPort, "bat:49");
        QTRY_COMPARE(logWithoutFlightLog(f.cnt).count(QStringLiteral("command: ok")), 2);
        QTest::qWait(DroneLink::kTelemetryPatienceMs + 300);
        QVERIFY(f.cnt.logText().count(QStringLiteral("No telemetry")) == (stateArrives ? 0 : 1));
    }

    // A command to a port where nothing listens (the drone rebooting) is
    // no failure: nothing but the command is logged, and Disconnect is clean.
    void commandToAClosedPortIsNoFailure()
    {
        WindowFixture f;
        f.connect();
        quint16 closed = 0;
        {
            QUdpSocket probe;
            QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
            closed = probe.localPort();
        }
        f.cnt.PushButton3_Action();
        // The command socket stays bound to the drone's earlier port.
        f.cnt.PortEF->setText(QString::number(closed));
        QTest::mouseClick(f.cnt.ComPB[0], Qt::LeftButton);
        QTest::qWait(300);
        QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
        QCOMPARE(logWithoutFlightLog(f.cnt), "command: Dissconnected..." + nl());
    }
};

QTEST_MAIN(TestFollow)
#include "test_follow.moc"
