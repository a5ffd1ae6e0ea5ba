// The room fence and the check before takeoff: which commands would break
// the fence from where the drone is (a pad's position or the commands'
// way), the stick values it cuts, where it takes the drone to be, and what
// the link and the windows do with a refusal or a warning.

#include "Fixture.h"

#include "link/DroneLink.h"
#include "link/Fence.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(plan::Pose)
Q_DECLARE_METATYPE(plan::CheckSettings)
Q_DECLARE_METATYPE(stick::Sticks)

namespace {

const QHostAddress kHere(QHostAddress::LocalHost);

// A room 4 m deep and 1 m wide around the take-off spot, 3 m high.
plan::CheckSettings smallRoom()
{
    plan::CheckSettings s;
    s.ceilingCm = 300;
    s.room = plan::RoomBox{-200, 200, -50, 50};
    return s;
}

plan::CheckSettings ceilingOnly(double cm)
{
    plan::CheckSettings s;
    s.ceilingCm = cm;
    return s;
}

plan::Pose at(double x, double y, double z, double heading = 0)
{
    return {x, y, z, heading};
}

} // namespace

class TestFence : public QObject {
    Q_OBJECT
private slots:
    void refusal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<plan::Pose>("from");
        QTest::addColumn<plan::CheckSettings>("limits");
        QTest::addColumn<QString>("refused");   // empty: sent
        const plan::CheckSettings room = smallRoom();
        const plan::Pose hover = at(0, 0, 80);
        QTest::newRow("move that stays inside") << "forward 150" << hover << room << QString();
        QTest::newRow("move that ends at the wall") << "forward 200" << hover << room << QString();
        QTest::newRow("move past the front wall")
            << "forward 300" << hover << room << "forward 300: would end 1.0 m past the room's front wall; not sent";
        QTest::newRow("move past the back wall")
            << "back 250" << hover << room << "back 250: would end 0.5 m past the room's back wall; not sent";
        QTest::newRow("move past the left wall")
            << "left 120" << hover << room << "left 120: would end 0.7 m past the room's left wall; not sent";
        QTest::newRow("right, turned right: towards the back")
            << "right 250" << at(0, 0, 80, 90) << room
            << "right 250: would end 0.5 m past the room's back wall; not sent";
        QTest::newRow("from a pad's position near the wall")
            << "forward 50" << at(180, 0, 80) << room
            << "forward 50: would end 0.3 m past the room's front wall; not sent";
        QTest::newRow("up past the ceiling")
            << "up 250" << hover << room << "up 250: would end 0.3 m above the ceiling; not sent";
        QTest::newRow("down: the floor holds it") << "down 200" << hover << room << QString();
        QTest::newRow("a turn changes nothing") << "cw 90" << at(190, 40, 80) << room << QString();
        QTest::newRow("go past the front wall")
            << "go 300 0 0 50" << hover << room << "go 300 0 0 50: would end 1.0 m past the room's front wall; not sent";
        QTest::newRow("curve out and back in")
            << "curve 100 100 0 200 0 0 30" << hover << room
            << "curve 100 100 0 200 0 0 30: would pass 0.5 m past the room's left wall on its way; not sent";
        QTest::newRow("jump over a pad")
            << "jump 300 0 80 50 0 m1 m2" << hover << room
            << "jump 300 0 80 50 0 m1 m2: would end 1.0 m past the room's front wall; not sent";
        QTest::newRow("takeoff under a low ceiling")
            << "takeoff" << at(0, 0, 0) << ceilingOnly(50)
            << "takeoff: would end 0.3 m above the ceiling; not sent";
        QTest::newRow("no room: only the ceiling") << "forward 500" << hover << ceilingOnly(300) << QString();
        QTest::newRow("refused by the drone anyway") << "forward 600" << hover << room << QString();
        QTest::newRow("stick values: cut, not refused") << "rc 0 100 0 0" << at(199, 0, 80) << room << QString();
        QTest::newRow("past the wall already: back in") << "back 100" << at(260, 0, 80) << room << QString();
        QTest::newRow("past the wall already: further out")
            << "forward 20" << at(260, 0, 80) << room
            << "forward 20: would end 0.8 m past the room's front wall; not sent";
    }
    void refusal()
    {
        QFETCH(QString, command);
        QFETCH(plan::Pose, from);
        QFETCH(plan::CheckSettings, limits);
        QFETCH(QString, refused);
        const std::optional<QString> got = fence::refusal(command, from, plan::kDefaultSpeedCmPerS, limits);
        QCOMPARE(got.value_or(QString()), refused);
    }

    void cutSticks_data()
    {
        QTest::addColumn<stick::Sticks>("asked");
        QTest::addColumn<double>("height");   // < 0: none measured
        QTest::addColumn<bool>("pad");
        QTest::addColumn<plan::Pose>("place");
        QTest::addColumn<stick::Sticks>("sent");
        const plan::Pose middle = at(0, 0, 100);
        const plan::Pose nearFront = at(170, 0, 100);
        QTest::newRow("climb well below the ceiling") << stick::Sticks{0, 0, 80, 0} << 200.0 << false << middle
                                                      << stick::Sticks{0, 0, 80, 0};
        QTest::newRow("climb within the margin: cut") << stick::Sticks{0, 0, 80, 0} << 260.0 << false << middle
                                                      << stick::Sticks{0, 0, 0, 0};
        QTest::newRow("descend within the margin") << stick::Sticks{0, 0, -80, 0} << 290.0 << false << middle
                                                   << stick::Sticks{0, 0, -80, 0};
        QTest::newRow("no height measured: nothing to cut by") << stick::Sticks{0, 0, 80, 0} << -1.0 << false
                                                               << middle << stick::Sticks{0, 0, 80, 0};
        QTest::newRow("towards the front wall close by: cut")
            << stick::Sticks{0, 60, 0, 30} << 100.0 << true << nearFront << stick::Sticks{0, 0, 0, 30};
        QTest::newRow("away from the front wall") << stick::Sticks{0, -60, 0, 0} << 100.0 << true << nearFront
                                                  << stick::Sticks{0, -60, 0, 0};
        QTest::newRow("turned round, backing into the wall: cut")
            << stick::Sticks{0, -60, 0, 0} << 100.0 << true << at(170, 0, 100, 180) << stick::Sticks{0, 0, 0, 0};
        QTest::newRow("sideways towards the left wall: cut")
            << stick::Sticks{-50, 50, 0, 0} << 100.0 << true << at(0, 30, 100) << stick::Sticks{0, 50, 0, 0};
        QTest::newRow("no pad: the walls are not seen") << stick::Sticks{0, 60, 0, 0} << 100.0 << false
                                                        << nearFront << stick::Sticks{0, 60, 0, 0};
    }
    void cutSticks()
    {
        QFETCH(stick::Sticks, asked);
        QFETCH(double, height);
        QFETCH(bool, pad);
        QFETCH(plan::Pose, place);
        QFETCH(stick::Sticks, sent);
        const stick::Sticks got = fence::cutSticks(asked, height < 0 ? std::nullopt : std::optional(height),
                                                   pad ? std::optional(place) : std::nullopt, smallRoom());
        QCOMPARE(got.command(), sent.command());
    }

    // Where the fence takes the drone to be: along the commands since
    // take-off, stick values for as long as they were held, a pad's
    // position while one is seen.
    void whereabouts()
    {
        fence::Whereabouts w;
        w.commandSent(QStringLiteral("forward 100"), 0);   // on the floor: nothing
        w.commandSent(QStringLiteral("takeoff"), 1000);
        QCOMPARE(w.at(1000).z, plan::kTakeoffHeightCm);
        w.commandSent(QStringLiteral("forward 100"), 8000);
        w.commandSent(QStringLiteral("cw 90"), 10000);
        w.commandSent(QStringLiteral("forward 50"), 12000);   // now towards -y
        plan::Pose p = w.at(13000);
        QCOMPARE(qRound(p.x), 100);
        QCOMPARE(qRound(p.y), -50);
        // Full forward stick for a second: a metre more.
        w.commandSent(QStringLiteral("rc 0 100 0 0"), 14000);
        p = w.at(15000);
        QCOMPARE(qRound(p.y), -150);
        // A pad sees it elsewhere: that counts, and the way goes on from there.
        w.stateReceived(telemetry::keyTable(QStringLiteral("mid:1;x:20;y:30;z:90;h:90;")), 15000);
        p = w.at(15000);
        QCOMPARE(qRound(p.x), 20);
        QCOMPARE(qRound(p.y), 30);
        QVERIFY(w.padPlace(15000).has_value());
        QVERIFY(!w.padPlace(15000 + fence::kPadFreshMs + 1).has_value());
        QCOMPARE(w.height(15000).value_or(-1), 90.0);
        // A new takeoff starts the room's frame afresh.
        w.commandSent(QStringLiteral("land"), 20000);
        w.commandSent(QStringLiteral("takeoff"), 30000);
        p = w.at(30000);
        QCOMPARE(qRound(p.x), 0);
        QCOMPARE(qRound(p.y), 0);
    }

    // With the fence on, the link sends no command that would break it and
    // says why; stick values leave cut; a drone past the fence is stopped
    // once, with one line.
    void theLinkHoldsTheFence()
    {
        LoopbackPeer peer;
        DroneLink link;
        link.setDrones({peer.address()});
        link.setPort(peer.port());
        QVERIFY(link.open(0));
        link.setFence(smallRoom());
        QSignalSpy judged(&link, &DroneLink::judged);
        QSignalSpy notes(&link, &DroneLink::fenceNote);
        link.send(QStringLiteral("takeoff"));
        QVERIFY(!link.send(QStringLiteral("forward 300")));
        QCOMPARE(judged.last().at(1).toString(),
                 QStringLiteral("forward 300: would end 1.0 m past the room's front wall; not sent"));
        QCOMPARE(judged.last().at(2).toBool(), false);
        QVERIFY(link.send(QStringLiteral("forward 100")));
        QVERIFY(peer.waitFor(2));
        peer.settle(50);
        QCOMPARE(peer.payloads(), (QStringList{"takeoff", "forward 100"}));
        // At 2.8 m with the ceiling at 3 m, climbing is cut.
        QSignalSpy states(&link, &DroneLink::stateReceived);
        peer.sendTo(kHere, DroneLink::kTelemetryPort, "mid:-1;x:-100;y:-100;z:-100;h:280;bat:80;");
        QVERIFY(states.wait(2000));
        link.send(QStringLiteral("rc 0 0 50 0"));
        QVERIFY(peer.waitFor(3));
        QCOMPARE(peer.payloads().last(), QStringLiteral("rc 0 0 0 0"));
        QCOMPARE(notes.count(), 1);
        // A pad reads it past the left wall: "stop", once, with one line.
        peer.sendTo(kHere, DroneLink::kTelemetryPort, "mid:1;x:0;y:80;z:100;h:100;bat:80;");
        QVERIFY(peer.waitFor(4));
        peer.sendTo(kHere, DroneLink::kTelemetryPort, "mid:1;x:0;y:82;z:100;h:100;bat:80;");
        peer.settle(200);
        QCOMPARE(int(peer.payloads().count(QStringLiteral("stop"))), 1);
        QVERIFY2(notes.last().at(0).toString().startsWith(QStringLiteral("The drone is 0.3 m past the room's left wall")),
                 qPrintable(notes.last().at(0).toString()));
    }

    // The check before takeoff, for any sender: a low battery or a hot
    // drone is told; with "Enforce checks" on, the takeoff stays on the
    // floor. Without a recent state there is nothing to judge.
    void checkBeforeTakeoff_data()
    {
        QTest::addColumn<QByteArray>("state");   // empty: none sent
        QTest::addColumn<bool>("enforce");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("line");
        QTest::newRow("all well") << QByteArray("bat:80;templ:60;temph:65;h:0;") << true << true << QString();
        QTest::newRow("low battery, told") << QByteArray("bat:15;temph:65;h:0;") << false << true
                                           << "Check before takeoff: the battery is at 15 % (below 20 %); sent all "
                                              "the same (\"Enforce checks\" is off)";
        QTest::newRow("low battery, enforced") << QByteArray("bat:15;temph:65;h:0;") << true << false
                                               << "Check before takeoff: the battery is at 15 % (below 20 %); not sent";
        QTest::newRow("hot, enforced") << QByteArray("bat:90;temph:88;h:0;") << true << false
                                       << "Check before takeoff: the highest temperature is 88 °C (above 85 °C); "
                                          "not sent";
        QTest::newRow("both") << QByteArray("bat:5;temph:90;h:0;") << true << false
                              << "Check before takeoff: the battery is at 5 % (below 20 %), and the highest "
                                 "temperature is 90 °C (above 85 °C); not sent";
        QTest::newRow("no state: nothing to judge")
            << QByteArray() << true << true
            << "Check before takeoff: no state from the drone in the last 2 s, nothing to judge.";
    }
    void checkBeforeTakeoff()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, enforce);
        QFETCH(bool, sent);
        QFETCH(QString, line);
        WindowFixture f;
        TakeoffCheck check;
        check.enforce = enforce;
        f.cnt.link().setTakeoffCheck(check);
        f.connect();
        if (!state.isEmpty()) {
            QSignalSpy states(&f.cnt.link(), &DroneLink::stateReceived);
            f.peer.sendTo(kHere, DroneLink::kTelemetryPort, state);
            QVERIFY(states.wait(2000));
        }
        f.cnt.PushButton3_Action();
        f.cnt.ComPB[1]->click();   // "takeoff"
        f.peer.settle(50);
        QCOMPARE(f.peer.payloads().contains(QStringLiteral("takeoff")), sent);
        const QString log = f.cnt.logText();
        if (line.isEmpty())
            QVERIFY2(!log.contains(QStringLiteral("Check before takeoff")), qPrintable(log));
        else
            QVERIFY2(log.startsWith(line), qPrintable(log));
        // Not sent: not logged as a command, not shown, not recorded.
        QCOMPARE(log.contains(QRegularExpression(QStringLiteral("(^|\n)takeoff: "))), sent);
        QCOMPARE(f.rec.MjText(0).contains(QStringLiteral("takeoff")), sent);
    }

    // A refused command in the windows: its line in the log in place of
    // the command, nothing sent, shown or recorded, from a button, the
    // command field and PLAY alike; the commands after it go on.
    void refusedInTheWindows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("typed") << "typed";
        QTest::newRow("played") << "played";
    }
    void refusedInTheWindows()
    {
        QFETCH(QString, how);
        WindowFixture f;
        f.connect();
        f.peer.answerEvery("ok");
        plan::CheckSettings limits = smallRoom();
        limits.room = plan::RoomBox{-200, 30, -200, 200};   // the front wall 30 cm ahead
        f.cnt.link().setFence(limits);
        f.cnt.ComPB[1]->click();   // takeoff
        QVERIFY(f.peer.waitFor(1));
        f.cnt.PushButton3_Action();
        QSignalSpy recorded(&f.rec, &RecWin::handedOver);
        const QString refused = QStringLiteral("forward 50: would end 0.2 m past the room's front wall; not sent");
        if (how == u"button") {
            f.cnt.ComPB[8]->click();   // "forward 50"
        } else if (how == u"typed") {
            f.cnt.CmdEF->setText(QStringLiteral("forward 50"));
            f.cnt.PushButton1->click();
        } else {
            f.rec.setMjText(0, QStringLiteral("forward 50:WAIT6\r\ncw 90\r\n"));
            f.rec.PlayBB->click();
            QVERIFY(f.peer.waitFor(2));
        }
        f.peer.settle(150);
        QVERIFY(!f.peer.payloads().contains(QStringLiteral("forward 50")));
        QVERIFY2(f.cnt.logText().startsWith(refused), qPrintable(f.cnt.logText()));
        QVERIFY(!f.cnt.logText().contains(QStringLiteral("forward 50: ok")));
        for (const QList<QVariant> &handed : recorded)
            QVERIFY(handed.first().toString() != u"forward");
        if (how == u"played")
            QCOMPARE(f.peer.payloads().last(), QStringLiteral("cw 90"));
    }
};

QTEST_MAIN(TestFence)
#include "test_fence.moc"
