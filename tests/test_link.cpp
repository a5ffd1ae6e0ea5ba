// The drone link without any window: sends to one drone or several,
// replies and states tagged with the drone they came from, strangers,
// refused sends, and ports another program holds.

#include "LoopbackPeer.h"

#include "common/Clock.h"
#include "link/DroneLink.h"
#include "link/IdleWatch.h"
#include "link/SafetyRules.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

namespace {

const QHostAddress kHere(QHostAddress::LocalHost);

// Drones on 127.0.0.2, 127.0.0.3, ... sharing one free port number.
struct Drones {
    explicit Drones(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QHostAddress at(QStringLiteral("127.0.0.%1").arg(2 + i));
            peers.push_back(std::make_unique<LoopbackPeer>(i == 0 ? 0 : peers[0]->port(), at));
            addresses << at;
        }
    }
    // Kept in step with addresses: peers[i] listens at addresses[i], and the tests index both
    // lists with the same i.
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    QList<QHostAddress> addresses;
};

// A link pointed at the drones and opened on a free local port.
std::unique_ptr<DroneLink> openLink(const Drones &drones)
{
    // The caller must pass at least one drone, because the port is read from peers[0].
    auto link = std::make_unique<DroneLink>();
    link->setDrones(drones.addresses);
    link->setPort(drones.peers[0]->port());
    link->open(0);
    return link;
}

// Turns each replyReceived emission into "address text", keeping the order in which the spy caught
// them. Argument 0 is the sender's QHostAddress and argument 1 is the reply. Comparing the
// resulting list therefore checks the order as well as the content.
QStringList tagged(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).value<QHostAddress>().toString() + u' ' + args.at(1).toString();
    return out;
}

} // namespace

// Each slot builds its own Drones and link, so no sockets or spies carry over from one case to the
// next.
class TestLink : public QObject {
    Q_OBJECT
private slots:
    void sendsToEveryDroneAndTagsReplies()
    {
        Drones drones(3);
        auto link = openLink(drones);
        QVERIFY(link->isOpen());
        // The spy is made before the send so it cannot miss a reply.
        QSignalSpy replies(link.get(), &DroneLink::replyReceived);
        link->send(QStringLiteral("takeoff"));
        for (auto &peer : drones.peers) {
            QVERIFY(peer->waitFor(1));
            QCOMPARE(peer->payloads(), QStringList{"takeoff"});
        }
        drones.peers[2]->reply("error Motor stop");
        drones.peers[0]->reply("ok");
        QTRY_COMPARE(replies.count(), 2);
        QCOMPARE(tagged(replies), (QStringList{"127.0.0.4 error Motor stop", "127.0.0.2 ok"}));

        // Only drone 1 is addressed. Its count reaches 2 (takeoff and battery?), while peers[0] is
        // given 50 ms to show that nothing more reached it.
        link->sendTo(drones.addresses[1], QStringLiteral("battery?"));
        QVERIFY(drones.peers[1]->waitFor(2));
        drones.peers[0]->settle(50);
        QCOMPARE(drones.peers[0]->payloads(), QStringList{"takeoff"});
    }

    // Replies are routed for the windows: ok and errors to the log, answers
    // to the label the last query chose.
    void routesReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("toLog");
        // The label that gets the reply, or -1 when the reply goes to the log instead.
        QTest::addColumn<int>("label");
        QTest::newRow("ok") << QByteArray("ok") << true << -1;
        QTest::newRow("unknown command") << QByteArray("unknown command: x") << true << -1;
        QTest::newRow("an answer") << QByteArray("87") << false << 1;
    }
    void routesReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, toLog);
        QFETCH(int, label);
        Drones drones(1);
        auto link = openLink(drones);
        // The label is chosen before the query is sent. In the "87" row, route.label must come
        // back as this 1.
        link->setAnswerLabel(1);
        QSignalSpy routed(link.get(), &DroneLink::replyRouted);
        link->send(QStringLiteral("battery?"));
        QVERIFY(drones.peers[0]->waitFor(1));
        drones.peers[0]->reply(reply);
        QTRY_COMPARE(routed.count(), 1);
        // The Route travels as the signal's second argument. route.text must equal the raw reply
        // bytes decoded as UTF-8.
        const auto route = routed.first().at(1).value<reply::Route>();
        QCOMPARE(route.toLog, toLog);
        QCOMPARE(route.label, label);
        QCOMPARE(route.text, QString::fromUtf8(reply));
    }

    void decodesStatesOfEachDrone()
    {
        Drones drones(2);
        auto link = openLink(drones);
        QSignalSpy states(link.get(), &DroneLink::stateReceived);
        // Taken before any datagram leaves, so receivedMs can be bounded on both sides.
        const qint64 before = monotonic::nowMs();
        // Drone 1 sends first, so states.at(0) must carry addresses[1]. The order of emissions
        // follows arrival order, not the drone list.
        drones.peers[1]->sendTo(kHere, DroneLink::kTelemetryPort, "bat:50;h:30;\r\n");
        drones.peers[0]->sendTo(kHere, DroneLink::kTelemetryPort, "bat:87");
        QTRY_COMPARE(states.count(), 2);
        const auto first = states.at(0).at(0).value<DroneState>();
        const auto second = states.at(1).at(0).value<DroneState>();
        QCOMPARE(first.drone, drones.addresses[1]);
        QCOMPARE(first.keys.value("bat"), QStringLiteral("50"));
        QCOMPARE(first.keys.value("h"), QStringLiteral("30"));
        // The payload keeps its trailing ";\r\n" untouched, while the key table yields bat=50 and
        // h=30.
        QCOMPARE(first.payload, QByteArray("bat:50;h:30;\r\n"));
        // Received on the monotonic clock, which a change of the wall
        // clock does not move.
        QVERIFY(first.receivedMs >= before && first.receivedMs <= monotonic::nowMs());
        QCOMPARE(second.drone, drones.addresses[0]);
        QCOMPARE(second.keys.value("bat"), QStringLiteral("87"));
    }

    // 127.0.0.1 speaks for a drone on loopback only while it is the only
    // one there: with two, whose datagram it is cannot be told.
    void localHostSpeaksForTheOnlyLoopbackDrone_data()
    {
        QTest::addColumn<int>("drones");
        QTest::addColumn<bool>("heard");
        QTest::newRow("one simulator") << 1 << true;
        QTest::newRow("two simulators") << 2 << false;
    }
    void localHostSpeaksForTheOnlyLoopbackDrone()
    {
        QFETCH(int, drones);
        QFETCH(bool, heard);
        Drones d(drones);
        auto link = openLink(d);
        QSignalSpy states(link.get(), &DroneLink::stateReceived);
        QSignalSpy strangers(link.get(), &DroneLink::foreignSender);
        LoopbackPeer unbound(0, kHere);
        unbound.sendTo(kHere, DroneLink::kTelemetryPort, "bat:1");
        // Waits for one datagram to be classed either way. The sum being exactly 1 shows it became
        // a state or a stranger, never both.
        QTRY_COMPARE(states.count() + strangers.count(), 1);
        QCOMPARE(states.count(), heard ? 1 : 0);
        if (heard)
            QCOMPARE(states.first().at(0).value<DroneState>().drone, d.addresses[0]);
    }

    void namesEachStrangerOnce()
    {
        Drones drones(1);
        auto link = openLink(drones);
        QSignalSpy strangers(link.get(), &DroneLink::foreignSender);
        QSignalSpy replies(link.get(), &DroneLink::replyReceived);
        LoopbackPeer stranger(0, QHostAddress(QStringLiteral("127.0.0.9")));
        for (int i = 0; i < 50; ++i) {
            stranger.sendTo(kHere, DroneLink::kTelemetryPort, "bat:1");
            stranger.sendTo(kHere, link->commandSocket().localPort(), "ok");
        }
        QTRY_COMPARE(strangers.count(), 1);
        // Gives late datagrams time to arrive, so a second foreignSender would be caught.
        stranger.settle(100);
        QCOMPARE(strangers.count(), 1);
        // The stranger's "ok" never counts as a drone's reply.
        QCOMPARE(replies.count(), 0);
        // Argument 1 is the stranger's port and argument 2 is text naming its address.
        QCOMPARE(strangers.first().at(1).value<quint16>(), stranger.port());
        QVERIFY(strangers.first().at(2).toString().contains(QStringLiteral("127.0.0.9")));
    }

    void refusesSendsWithNowhereToGo_data()
    {
        QTest::addColumn<QString>("drone");
        // Kept as qint64 so 70000 reaches setPort unchanged from the table.
        QTest::addColumn<qint64>("port");
        QTest::addColumn<int>("code");
        // "drone" is not an IP literal, so the QHostAddress built from it holds no address and a
        // host-not-found code is expected. Ports 0 and 70000 fall outside 1..65535.
        QTest::newRow("no address") << "drone" << qint64(8889) << int(QAbstractSocket::HostNotFoundError);
        QTest::newRow("port 0") << "127.0.0.2" << qint64(0) << int(QAbstractSocket::UnsupportedSocketOperationError);
        QTest::newRow("port 70000") << "127.0.0.2" << qint64(70000)
                                    << int(QAbstractSocket::UnsupportedSocketOperationError);
    }
    void refusesSendsWithNowhereToGo()
    {
        QFETCH(QString, drone);
        QFETCH(qint64, port);
        QFETCH(int, code);
        // The link is never opened. The spy is checked right after send, with no waiting, so the
        // refusal is emitted inside send.
        DroneLink link;
        link.setDrones({QHostAddress(drone)});
        link.setPort(port);
        QSignalSpy refused(&link, &DroneLink::sendRefused);
        link.send(QStringLiteral("command"));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().at(0).toString(), QStringLiteral("command"));
        QCOMPARE(refused.first().at(1).toInt(), code);
        // The refusal also leaves the link failed, with lastError holding the same code the signal
        // carried.
        QVERIFY(link.failed());
        QCOMPARE(link.lastError(), code);
    }

    // Once stopped, nothing leaves: not even on a socket that a send would
    // bind again.
    void stopSendingSendsNothingMore()
    {
        Drones drones(1);
        auto link = openLink(drones);
        link->send(QStringLiteral("land"));
        link->stopSending();
        link->close();
        link->send(QStringLiteral("takeoff"));
        // waitFor(1) followed by a 100 ms settle means a takeoff arriving late would still be
        // seen.
        QVERIFY(drones.peers[0]->waitFor(1));
        drones.peers[0]->settle(100);
        QCOMPARE(drones.peers[0]->payloads(), QStringList{"land"});
        // The socket is still unbound after the later send, so that send did not bind it again.
        QCOMPARE(link->commandSocket().state(), QAbstractSocket::UnconnectedState);
    }

    // The program's landing is sent again to each drone that has not
    // confirmed it, on a schedule spread over two seconds: the first copy
    // lost, the drone still lands; a confirmed one is not sent again.
    void landingRepeatsUntilConfirmed_data()
    {
        QTest::addColumn<QStringList>("answers");   // per drone: its answer when a copy arrives, "" none
        QTest::addColumn<QList<int>>("lost");       // per drone: copies its radio loses
        QTest::addColumn<QList<int>>("heard");      // per drone: copies that arrive
        // How many copies a drone that never confirms receives: one per entry in the landing
        // schedule.
        const int all = int(safety::kLandingCopyAtMs.size());
        QTest::newRow("answered at once") << QStringList{"ok"} << QList<int>{0} << QList<int>{1};
        QTest::newRow("never answered") << QStringList{""} << QList<int>{0} << QList<int>{all};
        // The first land is lost, the second arrives and is answered ok, so exactly one is heard
        // and no third goes out.
        QTest::newRow("first copy lost, then answered") << QStringList{"ok"} << QList<int>{1} << QList<int>{1};
        QTest::newRow("two drones, one answers") << QStringList{"ok", ""} << QList<int>{0, 0}
                                                 << QList<int>{1, all};
        // A refusal while a move ends, or a late answer to an older
        // command: the next copy may be the one the drone takes.
        QTest::newRow("an error does not settle it") << QStringList{"error"} << QList<int>{0} << QList<int>{all};
    }
    void landingRepeatsUntilConfirmed()
    {
        QFETCH(QStringList, answers);
        QFETCH(QList<int>, lost);
        QFETCH(QList<int>, heard);
        // One peer per entry in answers, so the per-drone lists must all have the same length.
        Drones drones(int(answers.size()));
        auto link = openLink(drones);
        // The stand-ins answer at once, sooner than a real landing can.
        link->setDronePace(0);
        // Expected to fire once for each drone by the end (checked against answers.size()).
        QSignalSpy ended(link.get(), &DroneLink::landingEnded);
        for (qsizetype i = 0; i < answers.size(); ++i)
            drones.peers[i]->drop("land", lost[i]);
        link->sendLanding();
        // Each drone that answers does so as soon as a copy arrives.
        QList<bool> answered(answers.size(), false);
        // Polls while the landing runs. Each pass settles every peer for 5 ms, and a drone with a
        // non-empty answer replies once, on the first pass after anything reached it. An empty
        // answer means that drone stays silent.
        while (link->landing()) {
            for (qsizetype i = 0; i < answers.size(); ++i) {
                drones.peers[i]->settle(5);
                if (!answers[i].isEmpty() && !answered[i] && !drones.peers[i]->received().isEmpty()) {
                    drones.peers[i]->reply(answers[i].toUtf8());
                    answered[i] = true;
                }
            }
        }
        for (qsizetype i = 0; i < answers.size(); ++i) {
            drones.peers[i]->settle(5);
            // For example, in "two drones, one answers" drone 0 heard 1 copy and drone 1 heard all
            // of them.
            QCOMPARE(drones.peers[i]->payloads(), QStringList(heard[i], QStringLiteral("land")));
            QCOMPARE(drones.peers[i]->lost(), lost[i]);
        }
        QCOMPARE(ended.count(), answers.size());
        // Nothing else leaves after the landing.
        link->send(QStringLiteral("takeoff"));
        // Only peer 0 is checked for the takeoff.
        drones.peers[0]->settle(50);
        QVERIFY(!drones.peers[0]->payloads().contains(QStringLiteral("takeoff")));
    }

    // Stick values held off centre are sent again and again; close ends
    // that at once.
    void sticksRepeatUntilTheLinkCloses()
    {
        Drones drones(1);
        auto link = openLink(drones);
        QSignalSpy repeats(&link->sticks(), &StickRepeater::repeated);
        // Becomes "rc 0 0 40 0", repeated every kRepeatMs while it stays off centre.
        link->sticks().send({0, 0, 40, 0});
        QTRY_VERIFY(repeats.count() >= 3);
        // At least four datagrams: the first send and its repeats. All of them must be the same
        // text, as the set comparison shows.
        QVERIFY(drones.peers[0]->waitFor(4));
        const QStringList heard = drones.peers[0]->payloads();
        QCOMPARE(QSet<QString>(heard.begin(), heard.end()), QSet<QString>{QStringLiteral("rc 0 0 40 0")});
        link->close();
        const int before = int(repeats.count());
        // Three repeat periods with no new repeated signal show that close stopped the repeats,
        // not merely delayed them.
        drones.peers[0]->settle(3 * StickRepeater::kRepeatMs);
        QCOMPARE(repeats.count(), before);
        QVERIFY(!link->sticks().isRepeating());
    }

    // When a flying drone is about to land by itself for want of commands,
    // and when its state shows it landed without being asked.
    void idleWarning_data()
    {
        // "send <command> <ms>", "reply <text>", "state <fields> <ms>"
        QTest::addColumn<QStringList>("events");
        // Times at which warnNow is asked, in order. warned holds the answer expected at each one.
        QTest::addColumn<QList<qint64>>("checks");
        QTest::addColumn<QList<bool>>("warned");
        QTest::addColumn<QList<int>>("downs");   // idle::Down told, in order
        // Row times are measured from this. In "each quiet stretch once", the rc sent at 3000
        // restarts the stretch: warnNow(w) is false, warnNow(w + 3000) is true, and warnNow(w +
        // 4000) is false because that stretch has already been warned.
        const qint64 w = idle::kWarnAfterMs;
        const int noCommand = int(idle::Down::NoCommand);
        const int lowBattery = int(idle::Down::LowBattery);
        const int unknown = int(idle::Down::Unknown);
        QTest::newRow("takeoff answered ok, then quiet")
            << QStringList{"send takeoff 0", "reply ok"} << QList<qint64>{w - 1, w, w + 5000}
            << QList<bool>{false, true, false} << QList<int>{};
        // With no ok to the takeoff, nothing counts as flying, so even 2 * w brings no warning.
        QTest::newRow("takeoff not yet answered: not flying")
            << QStringList{"send takeoff 0"} << QList<qint64>{w, 2 * w} << QList<bool>{false, false} << QList<int>{};
        QTest::newRow("takeoff refused") << QStringList{"send takeoff 0", "reply error Motor stop"}
                                         << QList<qint64>{w} << QList<bool>{false} << QList<int>{};
        // A height in the state alone counts as flying, with no takeoff sent.
        QTest::newRow("a height in the state") << QStringList{"send streamon 0", "state h:35 0"}
                                               << QList<qint64>{w} << QList<bool>{true} << QList<int>{};
        // Two states 2000 ms apart, both h:0 with time stuck at 5, produce Unknown. The next row
        // differs only in time moving on (5, 6, 7) and is not told as down.
        QTest::newRow("down by its state, motors still")
            << QStringList{"send takeoff 0", "reply ok", "state h:0;time:5 0", "state h:0;time:5 2000"}
            << QList<qint64>{w} << QList<bool>{false} << QList<int>{unknown};
        QTest::newRow("a hover that reads 0 while the motors run")
            << QStringList{"send takeoff 0", "reply ok", "state h:0;time:5 0", "state h:0;time:6 1000",
                           "state h:0;time:7 2000"}
            << QList<qint64>{w} << QList<bool>{true} << QList<int>{};
        // Takeoff at 0 with no later command, height gone by 19000; the state at 20600 is told as
        // NoCommand.
        QTest::newRow("down after no command for 15 s")
            << QStringList{"send takeoff 0", "reply ok", "state h:80;time:9 1000", "state h:0;time:19 19000",
                           "state h:0;time:19 20600"}
            << QList<qint64>{} << QList<bool>{} << QList<int>{noCommand};
        // bat falling to 8 and then 7 with h:0 is told as LowBattery, even though a command was
        // sent at 4000.
        QTest::newRow("down on a low battery")
            << QStringList{"send takeoff 0", "reply ok", "send forward 50 4000", "state h:0;bat:8;time:9 6000",
                           "state h:0;bat:7;time:9 7600"}
            << QList<qint64>{} << QList<bool>{} << QList<int>{lowBattery};
        QTest::newRow("landing sent, states on the way down: nothing to tell")
            << QStringList{"send takeoff 0", "reply ok", "send land 100", "state h:60;time:9 500",
                           "state h:0;time:9 3000", "state h:0;time:9 5000"}
            << QList<qint64>{w + 100} << QList<bool>{false} << QList<int>{};
        // The land at 100 is not followed by a landing: h:60 with time moving on at 10200. A
        // warning is due w after that state.
        QTest::newRow("landing refused: it flies on")
            << QStringList{"send takeoff 0", "reply ok", "send land 100", "state h:60;time:9 500",
                           "state h:60;time:20 10200"}
            << QList<qint64>{10200 + w} << QList<bool>{true} << QList<int>{};
        QTest::newRow("landing sent: nothing to tell")
            << QStringList{"send takeoff 0", "reply ok", "send land 100", "state h:0;time:9 3000",
                           "state h:0;time:9 5000"}
            << QList<qint64>{w + 100} << QList<bool>{false} << QList<int>{};
        QTest::newRow("each quiet stretch once")
            << QStringList{"send takeoff 0", "reply ok", "send rc 0 0 0 0 3000"}
            << QList<qint64>{w, w + 3000, w + 4000} << QList<bool>{false, true, false} << QList<int>{};
    }
    void idleWarning()
    {
        QFETCH(QStringList, events);
        QFETCH(QList<qint64>, checks);
        QFETCH(QList<bool>, warned);
        QFETCH(QList<int>, downs);
        idle::Watch watch;
        QList<int> told;
        for (const QString &e : events) {
            // The first word picks the event kind.
            const QString kind = e.section(u' ', 0, 0);
            if (kind == u"send") {
                // Sections from the second word to the one before last form the command, and the
                // last word is its time. "send rc 0 0 0 0 3000" gives "rc 0 0 0 0" at 3000.
                watch.commandSent(e.section(u' ', 1, -2), e.section(u' ', -1).toLongLong());
            } else if (kind == u"reply") {
                // Everything after "reply", so "error Motor stop" stays whole.
                watch.replyReceived(e.section(u' ', 1));
            } else {
                // The second word holds the fields and the third the time. "state h:0;time:5 2000"
                // gives the table from "h:0;time:5" at 2000.
                const idle::Down down =
                    watch.stateReceived(telemetry::keyTable(e.section(u' ', 1, 1)), e.section(u' ', 2).toLongLong());
                // Only real downs are kept, in the order they were told, for comparison with
                // downs.
                if (down != idle::Down::No)
                    told << int(down);
            }
        }
        QCOMPARE(told, downs);
        QList<bool> warnings;
        // Asked after every event, in the listed order. A warning is reported once per quiet
        // stretch, so reordering the checks would change the answers.
        for (qint64 at : checks)
            warnings << watch.warnNow(at);
        QCOMPARE(warnings, warned);
    }

    void portsHeldByAnotherProgram_data()
    {
        QTest::addColumn<bool>("telemetry");   // which port is held
        QTest::newRow("command port") << false;
        QTest::newRow("telemetry port") << true;
    }
    void portsHeldByAnotherProgram()
    {
        QFETCH(bool, telemetry);
        // Binds before the link opens, so the link finds the chosen port already taken.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, telemetry ? DroneLink::kTelemetryPort : 0,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
        // A drone that is not on loopback (here one with no address, so
        // that nothing could be sent anywhere): its command port is the
        // program's own.
        DroneLink link;
        link.setDrones({QHostAddress(QStringLiteral("drone"))});
        link.setPort(holder.localPort());
        QSignalSpy errors(&link, telemetry ? &DroneLink::telemetryPortFailed : &DroneLink::socketError);
        // Holding the telemetry port leaves the link open, with telemetryPortFailed, not failed,
        // and its telemetry socket unbound. Holding the command port makes open return false, with
        // socketError, failed set, and the telemetry socket still bound. Both report
        // AddressInUseError exactly once.
        const bool open = link.open(telemetry ? 0 : -1);
        QCOMPARE(open, telemetry);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(0).toInt(), int(QAbstractSocket::AddressInUseError));
        QCOMPARE(link.failed(), !telemetry);
        QCOMPARE(link.telemetrySocket().state(),
                 telemetry ? QAbstractSocket::UnconnectedState : QAbstractSocket::BoundState);
    }
};

// Creates the application object that the sockets and signal spies need, then runs every private
// slot in turn; the moc include below supplies the Q_OBJECT code for the class in this file.
QTEST_MAIN(TestLink)
#include "test_link.moc"
