// The link's safety rules, the same for every way a command leaves: what
// each command does to the stick values and to a landing, the landing on a
// radio that loses datagrams (a move stopped first, copies until its own
// answer or the state confirms it), the centring at Disconnect, answers
// that cannot be a command's, the drone's own landing, and the link's own
// failures told once.

#include "Fixture.h"
#include "PadMouse.h"

#include "link/DroneLink.h"
#include "link/SafetyRules.h"
#include "ui/controller/CntWin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QHostAddress kHere(QHostAddress::LocalHost);
const QString kCentred = QStringLiteral("rc 0 0 0 0");

// A link to the peer, opened on a free local port (and the telemetry port).
struct LinkFixture {
    LoopbackPeer peer;
    DroneLink link;
    explicit LinkFixture(double pace = 0)
    {
        link.setDrones({peer.address()});
        link.setPort(peer.port());
        link.setDronePace(pace);
        if (!link.open(0))
            throw std::runtime_error("the link cannot open");
    }
    // A state of the drone, as it sends them to the telemetry port.
    void state(const QByteArray &fields) { peer.sendTo(kHere, DroneLink::kTelemetryPort, fields); }
    int count(const QString &payload) const { return int(peer.payloads().count(payload)); }
};

} // namespace

class TestSafety : public QObject {
    Q_OBJECT
private slots:
    void effects_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("effect");
        const int none = int(safety::Effect::None);
        const int sticks = int(safety::Effect::Sticks);
        const int takeOver = int(safety::Effect::TakeOver);
        const int halt = int(safety::Effect::Halt);
        const int land = int(safety::Effect::Land);
        QTest::newRow("takeoff") << "takeoff" << takeOver;
        QTest::newRow("land") << "land" << land;
        QTest::newRow("stop") << "stop" << halt;
        QTest::newRow("emergency") << "emergency" << halt;
        QTest::newRow("move") << "forward 50" << takeOver;
        QTest::newRow("up") << "up 20" << takeOver;
        QTest::newRow("turn") << "ccw 90" << takeOver;
        QTest::newRow("flip") << "flip b" << takeOver;
        QTest::newRow("go") << "go 100 0 0 50" << takeOver;
        QTest::newRow("go over a pad") << "go 50 0 100 50 m1" << takeOver;
        QTest::newRow("curve") << "curve 50 50 80 100 0 80 30 m1" << takeOver;
        QTest::newRow("jump") << "jump 100 0 100 50 0 m1 m2" << takeOver;
        QTest::newRow("stick values") << "rc 0 50 0 0" << sticks;
        QTest::newRow("centred sticks") << "rc 0 0 0 0" << sticks;
        QTest::newRow("query") << "battery?" << none;
        QTest::newRow("speed") << "speed 50" << none;
        QTest::newRow("setting") << "mon" << none;
        QTest::newRow("command mode") << "command" << none;
        // The drone refuses these: they take nothing over.
        QTest::newRow("move out of range") << "forward 600" << none;
        QTest::newRow("a word it does not know") << "forwrad 50" << none;
        QTest::newRow("stick values out of range") << "rc 0 150 0 0" << none;
        QTest::newRow("capitalised landing") << "Land" << none;
    }
    void effects()
    {
        QFETCH(QString, command);
        QFETCH(int, effect);
        QCOMPARE(int(safety::effectOf(command)), effect);
        const bool takesOver = effect == int(safety::Effect::TakeOver) || effect == int(safety::Effect::Halt)
                               || effect == int(safety::Effect::Land);
        QCOMPARE(safety::takesOverFromSticks(command), takesOver);
    }

    // A drone busy with a move refuses "land": the landing stops it first,
    // on its own, and only then lands. Nothing flying, no "stop".
    void landingStopsAMoveFirst_data()
    {
        QTest::addColumn<QStringList>("before");     // sent before the landing
        QTest::addColumn<bool>("answered");          // the drone answered them
        QTest::addColumn<QStringList>("expected");   // what the drone hears of the landing
        QTest::newRow("nothing flies") << QStringList{"command"} << false << QStringList{"land"};
        QTest::newRow("a move not answered") << QStringList{"forward 100"} << false << QStringList{"stop", "land"};
        QTest::newRow("a move answered") << QStringList{"forward 100"} << true << QStringList{"land"};
        QTest::newRow("a takeoff climbing") << QStringList{"takeoff"} << false << QStringList{"stop", "land"};
        QTest::newRow("a turn not answered") << QStringList{"cw 90"} << false << QStringList{"stop", "land"};
        QTest::newRow("a query not answered") << QStringList{"battery?"} << false << QStringList{"land"};
    }
    void landingStopsAMoveFirst()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, answered);
        QFETCH(QStringList, expected);
        LinkFixture f;
        for (const QString &c : before) {
            f.link.send(c);
            QVERIFY(f.peer.waitFor(int(f.peer.received().size()) + 1));
            if (answered)
                f.peer.reply("ok");
        }
        f.peer.settle(20);
        f.peer.clear();
        f.peer.answerEvery("ok");
        f.link.land();
        QVERIFY(f.peer.waitFor(int(expected.size())));
        f.peer.settle(20);
        QCOMPARE(f.peer.payloads(), expected);
        QTRY_VERIFY(!f.link.landing());
    }

    // Only the landing's own "ok" confirms it. The late "ok" of a move
    // sent before it, arriving 50 ms after the landing (whose first copy
    // was lost), is the move's: the copies go on until the landing's own
    // answer, which a drone cannot give sooner than it can land.
    void landingConfirmedOnlyByItsOwnAnswer()
    {
        LinkFixture f(1);
        QSignalSpy ended(&f.link, &DroneLink::landingEnded);
        QSignalSpy matched(&f.link, &DroneLink::answerMatched);
        f.link.send(QStringLiteral("forward 100"));
        QVERIFY(f.peer.waitFor(1));
        f.peer.settle(600);   // past the least time of the move
        f.peer.drop("land");
        f.link.land();
        QVERIFY(f.peer.waitFor(2));   // the move is stopped first
        QCOMPARE(f.peer.payloads().last(), QStringLiteral("stop"));
        f.peer.settle(50);
        f.peer.reply("ok");   // the move's answer, late
        QVERIFY(matched.wait(1000));
        const auto first = matched.last().at(2).value<answers::Match>();
        QVERIFY(first.command.command == u"forward 100" || first.command.command == u"stop");
        QVERIFY(f.link.landing());
        // The copies go on: the drone hears the landing although its first
        // copy was lost.
        QTRY_VERIFY(f.count(QStringLiteral("land")) >= 1);
        QVERIFY(ended.isEmpty());
        // The landing's own "ok", once a drone could have landed.
        QTest::qWait(int(answers::kLeastLandMs));
        f.peer.reply("ok");
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(1).toBool(), true);
        const int copies = f.count(QStringLiteral("land"));
        f.peer.settle(600);
        QCOMPARE(f.count(QStringLiteral("land")), copies);
        QVERIFY(copies < int(safety::kLandingCopyAtMs.size()));
    }

    // The state at height 0 confirms a landing as well as its answer.
    void landingConfirmedByTheState()
    {
        LinkFixture f;
        QSignalSpy ended(&f.link, &DroneLink::landingEnded);
        f.link.land();
        QVERIFY(f.peer.waitFor(1));
        f.state("h:0;bat:80;time:12;");
        QVERIFY(ended.wait(1000));
        QCOMPARE(ended.first().at(1).toBool(), true);
        const int copies = f.count(QStringLiteral("land"));
        f.peer.settle(700);
        QCOMPARE(f.count(QStringLiteral("land")), copies);
    }

    // A landing that nobody confirms: every copy of the schedule leaves,
    // and a burst of losses at the start takes only the first copies.
    void unconfirmedLandingRunsItsSchedule()
    {
        LinkFixture f;
        QSignalSpy ended(&f.link, &DroneLink::landingEnded);
        const int copies = int(safety::kLandingCopyAtMs.size());
        f.peer.drop("land", 3);
        f.link.land();
        QVERIFY(ended.wait(4000));
        QCOMPARE(ended.first().at(1).toBool(), false);
        f.peer.settle(20);
        QCOMPARE(f.count(QStringLiteral("land")), copies - 3);
    }

    // A command that takes over, sent during a landing, ends its copies:
    // the user flies again.
    void aTakeOverEndsTheLandingsCopies()
    {
        LinkFixture f;
        f.link.land();
        QVERIFY(f.peer.waitFor(1));
        f.link.send(QStringLiteral("takeoff"));
        QVERIFY(!f.link.landing());
        f.peer.settle(700);
        QCOMPARE(f.peer.payloads(), (QStringList{"land", "takeoff"}));
    }

    // Disconnect with the sticks off centre, whoever set them: the
    // centring leaves several times before the socket closes, so the loss
    // of one still stops the drone; after a new Connect the next stick
    // value is sent.
    void disconnectCentresTheSticks_data()
    {
        QTest::addColumn<bool>("hand");
        QTest::newRow("typed or played") << false;
        QTest::newRow("a hand") << true;
    }
    void disconnectCentresTheSticks()
    {
        QFETCH(bool, hand);
        LinkFixture f;
        if (hand)
            f.link.sticks().send({0, 60, 0, 0});
        else
            f.link.send(QStringLiteral("rc 0 60 0 0"));
        QVERIFY(f.peer.waitFor(1));
        f.peer.drop(kCentred.toUtf8());
        f.link.close();
        QVERIFY(!f.link.isOpen());
        QTRY_COMPARE(f.link.commandSocket().state(), QAbstractSocket::UnconnectedState);
        f.peer.settle(50);
        QCOMPARE(f.peer.lost(), 1);
        QCOMPARE(f.count(kCentred), DroneLink::kClosingCentrings - 1);
        // Nothing repeats the off-centre values after the centring.
        QCOMPARE(f.peer.payloads().mid(f.peer.payloads().lastIndexOf(QStringLiteral("rc 0 60 0 0")) + 1),
                 QStringList(DroneLink::kClosingCentrings - 1, kCentred));
        f.peer.clear();
        QVERIFY(f.link.open(0));
        f.link.sticks().send({0, 60, 0, 0});
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads().first(), QStringLiteral("rc 0 60 0 0"));
        f.link.close();
    }

    // Disconnect at rest sends nothing.
    void disconnectAtRestSendsNothing()
    {
        LinkFixture f;
        f.link.send(QStringLiteral("rc 0 60 0 0"));
        f.link.send(QStringLiteral("forward 50"));   // took over: the values are no longer flown
        QVERIFY(f.peer.waitFor(2));
        f.link.close();
        QCOMPARE(f.link.commandSocket().state(), QAbstractSocket::UnconnectedState);
        f.peer.settle(200);
        QCOMPARE(f.peer.payloads(), (QStringList{"rc 0 60 0 0", "forward 50"}));
    }

    // The drone came down although nobody asked: the log says so, once,
    // with the reason when it is known; a landing asked for says nothing.
    void theDronesOwnLandingIsTold_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QByteArray>("battery");
        QTest::addColumn<QString>("told");
        QTest::newRow("low battery") << false << QByteArray("8") << idle::downSentence(idle::Down::LowBattery);
        QTest::newRow("reason unknown") << false << QByteArray("60") << idle::downSentence(idle::Down::Unknown);
        QTest::newRow("asked for") << true << QByteArray("8") << QString();
    }
    void theDronesOwnLandingIsTold()
    {
        QFETCH(bool, asked);
        QFETCH(QByteArray, battery);
        QFETCH(QString, told);
        WindowFixture f;
        f.connect();
        f.peer.answerEvery("ok");
        QTest::mouseClick(f.cnt.ComPB[1], Qt::LeftButton);   // takeoff
        QVERIFY(f.waitForLog(QStringLiteral("takeoff: ok")));
        const auto state = [&](const char *h, const char *time) {
            f.peer.sendTo(kHere, DroneLink::kTelemetryPort,
                          QByteArray("h:") + h + ";bat:" + battery + ";time:" + time + ";\r\n");
        };
        state("80", "5");
        if (asked)
            QTest::mouseClick(f.cnt.ComPB[2], Qt::LeftButton);   // land
        state("0", "6");
        QTest::qWait(int(idle::kDownAfterMs) + 100);
        state("0", "6");
        QTest::qWait(100);
        state("0", "6");
        f.peer.settle(100);
        const QString log = f.cnt.logText();
        for (idle::Down d : {idle::Down::NoCommand, idle::Down::LowBattery, idle::Down::Unknown}) {
            const QString sentence = idle::downSentence(d);
            QCOMPARE(int(log.count(sentence)), sentence == told ? 1 : 0);
        }
    }

    // The link's own datagrams (a held stick's repeats) that cannot leave
    // are told once, not ten times a second, and once more when they leave
    // again.
    void theLinksOwnFailuresAreToldOnce()
    {
        WindowFixture f;
        f.connect();
        f.cnt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.cnt));
        PadMouse pad{f.cnt, f.cnt.acv[0]};
        pad.press({50, 50});
        pad.move({99, 50});
        QVERIFY(f.peer.waitFor(1));
        f.cnt.PushButton3_Action();
        // The system refuses the IPv6 loopback address to the IPv4 socket.
        f.cnt.AddressEF->setText(QStringLiteral("::1"));
        QTest::qWait(5 * StickRepeater::kRepeatMs);
        QCOMPARE(int(f.cnt.logText().count(QStringLiteral("The link cannot send"))), 1);
        QVERIFY2(!f.cnt.logText().contains(QStringLiteral("error...")), qPrintable(f.cnt.logText()));
        pointAt(f.cnt, f.peer);
        f.peer.clear();
        QVERIFY(f.peer.waitFor(2));
        QTest::qWait(3 * StickRepeater::kRepeatMs);
        QCOMPARE(int(f.cnt.logText().count(QStringLiteral("The link can send to the drone again."))), 1);
        QCOMPARE(int(f.cnt.logText().count(QStringLiteral("The link cannot send"))), 1);
        pad.release({99, 50});
    }
};

QTEST_MAIN(TestSafety)
#include "test_safety.moc"
