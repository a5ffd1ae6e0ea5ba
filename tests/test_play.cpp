// flitbench-play, the built program, flying flight plans on two built
// simulators on 127.0.0.2 and 127.0.0.3 at a tenth of the drone's times:
// what each drone receives, the summary, the exit code, landing at the
// first error and on SIGTERM, bad usage, and the plan check. Also a slow
// move on a simulator at a quarter of the drone's times, and stop requests
// that come twice or find the output closed.

#include "LoopbackPeer.h"
#include "link/SafetyRules.h"
#include "plan/PlanCheck.h"

#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <memory>

#include <signal.h>

namespace {

const QString kPlay = QStringLiteral(FLITBENCH_PLAY_BINARY);
const QString kSim = QStringLiteral(FLITBENCH_SIM_BINARY);
constexpr int kPatienceMs = 30000;

const QByteArray kFlight = "command:WAIT30\r\ntakeoff:WAIT400\r\nforward 50:WAIT120\r\n"
                           "battery?:WAIT10\r\ncw 90:WAIT90\r\nland:WAIT300\r\n";
// The test's own word to a simulator, which no flight plan holds.
const QByteArray kSyncWord = "flitbench-test-sync";

// A simulator on a loopback address, ten times faster than a drone
// unless told otherwise.
struct Sim {
    Sim(const QString &address, quint16 port, const QString &timeScale = QStringLiteral("0.1"))
        : address(address), port(port)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output += process.readAllStandardOutput(); });
        process.start(kSim, {QStringLiteral("--address"), address, QStringLiteral("--port"),
                             QString::number(port), QStringLiteral("--time-scale"), timeScale});
    }
    ~Sim()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished();
    }
    bool listening()
    {
        QDeadlineTimer deadline(kPatienceMs);
        while (!output.contains("listening on") && !deadline.hasExpired())
            QTest::qWait(20);
        return output.contains("listening on");
    }
    // The commands it received, in order ("takeoff", not "takeoff -> ok"),
    // without the test's own word.
    QStringList commands() const
    {
        QStringList list;
        for (const QByteArray &line : output.split('\n')) {
            const qsizetype arrow = line.indexOf(" -> ");
            if (arrow > 0 && !line.startsWith("flitbench-sim") && line.left(arrow) != kSyncWord)
                list << QString::fromUtf8(line.left(arrow));
        }
        return list;
    }
    // Sends it the test's own word from loopback and waits for its line.
    // Datagrams are handled in the order they arrive, and before "command"
    // each is answered at once: once the word's line is here, so is the
    // line of every datagram that reached the simulator before it.
    bool sync()
    {
        LoopbackPeer from(0, QHostAddress(QHostAddress::LocalHost));
        from.sendTo(QHostAddress(address), port, kSyncWord);
        QDeadlineTimer deadline(kPatienceMs);
        while (!output.contains(kSyncWord + " -> ") && !deadline.hasExpired())
            QTest::qWait(20);
        return output.contains(kSyncWord + " -> ");
    }
    QString address;
    quint16 port = 0;
    QProcess process;
    QByteArray output;
};

// A command port number free on both addresses.
quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    return probe.localPort();
}

struct Run {
    int exitCode = -1;
    QString output;
    // The times (s since start) the program printed for sending a command.
    QList<double> sentAt(const QString &command) const
    {
        QList<double> times;
        const QRegularExpression line(QStringLiteral("^\\s*([0-9.]+)  %1$")
                                          .arg(QRegularExpression::escape(command)),
                                      QRegularExpression::MultilineOption);
        for (const QRegularExpressionMatch &m : line.globalMatch(output))
            times << m.captured(1).toDouble();
        return times;
    }
};

} // namespace

class TestPlay : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(mFolder.isValid());
        mPort = freePort();
        mSims.clear();
        for (const QString &address : {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")}) {
            mSims.push_back(std::make_unique<Sim>(address, mPort));
            QVERIFY(mSims.back()->listening());
        }
    }
    void cleanup() { mSims.clear(); }

    void dryRunOnTwoDrones()
    {
        const Run run = play(kFlight);
        QCOMPARE(run.exitCode, 0);
        const QStringList expected = {"command", "takeoff", "forward 50", "battery?", "cw 90", "land"};
        for (const auto &sim : mSims)
            QTRY_COMPARE(withoutLandingRepeats(sim->commands()), expected);
        QVERIFY2(run.output.contains("ok: 10, query answers: 2, errors: 0, no answer: 0"),
                 qPrintable(run.output));
        QVERIFY(run.output.contains("(127.0.0.3)"));
        QVERIFY(!run.output.contains("in the air"));
        // "takeoff" is due 30 ticks (500 ms) after "command", a tenth of
        // that here: never early, and well before the unscaled wait.
        const QList<double> takeoff = run.sentAt(QStringLiteral("takeoff"));
        QCOMPARE(takeoff.size(), 1);
        QVERIFY(takeoff.first() >= 0.050);
        QVERIFY(takeoff.first() < 0.50);
    }

    // A move out of range: both drones refuse it; the plan flies on, or
    // with --stop-on-error lands both and stops.
    void errorsGiveExitCodeOne_data()
    {
        QTest::addColumn<bool>("stopOnError");
        QTest::addColumn<QStringList>("received");
        QTest::newRow("fly on") << false << QStringList{"command", "takeoff", "forward 600", "cw 90", "land"};
        QTest::newRow("stop on error") << true << QStringList{"command", "takeoff", "forward 600", "land"};
    }
    void errorsGiveExitCodeOne()
    {
        QFETCH(bool, stopOnError);
        QFETCH(QStringList, received);
        const Run run = play("command:WAIT30\r\ntakeoff:WAIT400\r\nforward 600:WAIT120\r\ncw 90:WAIT90\r\n"
                             "land:WAIT300\r\n",
                             stopOnError ? QStringList{QStringLiteral("--stop-on-error")} : QStringList{});
        QCOMPARE(run.exitCode, 1);
        for (const auto &sim : mSims)
            QTRY_COMPARE(withoutLandingRepeats(sim->commands()), received);
        QVERIFY2(run.output.contains("errors: 2"), qPrintable(run.output));
    }

    void terminatedMidFlightLandsEveryDrone()
    {
        QProcess player;
        start(player, "command:WAIT30\r\ntakeoff:WAIT600\r\nforward 50:WAIT3000\r\n", {});
        QByteArray output;
        QDeadlineTimer deadline(kPatienceMs);
        while (output.count("takeoff -> ok") < 2 && !deadline.hasExpired()) {
            player.waitForReadyRead(100);
            output += player.readAllStandardOutput();
        }
        QCOMPARE(output.count("takeoff -> ok"), 2);
        player.terminate();
        QVERIFY(player.waitForFinished(kPatienceMs));
        output += player.readAllStandardOutput();
        QCOMPARE(player.exitCode(), 1);
        QVERIFY2(output.contains("interrupted"), output.constData());
        for (const auto &sim : mSims) {
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("land")));
            // Once, and again while the drone has not confirmed it.
            QVERIFY(sim->commands().count(QStringLiteral("land")) <= int(safety::kLandingCopyAtMs.size()));
        }
    }

    // "forward 500" at "speed 10" takes a drone 50 s and is answered when
    // done: far past a fixed 10 s, yet on time. The simulator runs at a
    // quarter of the drone's times (12.5 s for the move); --time-scale
    // shortens the plan's pauses to match, not the drone's time to answer.
    void slowMoveIsAnsweredOnTime()
    {
        Sim slow(QStringLiteral("127.0.0.4"), mPort, QStringLiteral("0.25"));
        QVERIFY(slow.listening());
        QProcess p;
        p.start(kPlay, {writePlan("command:WAIT30\r\ntakeoff:WAIT400\r\nspeed 10:WAIT30\r\n"
                                  "forward 500:WAIT3200\r\nland:WAIT300\r\n"),
                        QStringLiteral("--address"), QStringLiteral("127.0.0.4"), QStringLiteral("--port"),
                        QString::number(mPort), QStringLiteral("--time-scale"), QStringLiteral("0.25")});
        QVERIFY(p.waitForFinished(2 * kPatienceMs));
        const QString output = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(output.contains(QRegularExpression(QStringLiteral("  forward 500 -> ok\n"))), qPrintable(output));
        QVERIFY2(!output.contains("no answer within"), qPrintable(output));
        QVERIFY(output.contains("no answer: 0"));
        QTRY_COMPARE(withoutLandingRepeats(slow.commands()),
                     (QStringList{"command", "takeoff", "speed 10", "forward 500", "land"}));
    }

    // A terminal that closes sends two hang-ups a few ms apart: both ask
    // for the one landing, which leaves for every drone with its repeats,
    // and the run ends as an interrupted one does. So does a second one
    // after the first "land" has left, while its repeats are due.
    void twoHangUpsLandEveryDrone_data()
    {
        QTest::addColumn<int>("apartMs");
        QTest::newRow("a few ms apart") << 5;
        QTest::newRow("while the landing is repeated") << 100;
    }
    void twoHangUpsLandEveryDrone()
    {
        QFETCH(int, apartMs);
        QProcess player;
        start(player, "command:WAIT30\r\ntakeoff:WAIT600\r\nforward 50:WAIT3000\r\n", {});
        QByteArray output = readUntil(player, "takeoff -> ok", 2);
        QCOMPARE(output.count("takeoff -> ok"), 2);
        ::kill(pid_t(player.processId()), SIGHUP);
        QThread::msleep(apartMs);
        ::kill(pid_t(player.processId()), SIGHUP);
        QVERIFY(player.waitForFinished(kPatienceMs));
        output += player.readAllStandardOutput();
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        QVERIFY2(output.contains("interrupted"), output.constData());
        for (const auto &sim : mSims)
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("land")));
    }

    // Asked again once "land" and its repeats have left, the program ends
    // at once.
    void aRequestAfterTheLandingEndsTheProgram()
    {
        QProcess player;
        start(player, "command:WAIT30\r\ntakeoff:WAIT600\r\nforward 50:WAIT3000\r\n", {});
        QCOMPARE(readUntil(player, "takeoff -> ok", 2).count("takeoff -> ok"), 2);
        player.terminate();
        // Printed only once the landing and its repeats have left.
        QVERIFY(readUntil(player, "interrupted", 1).contains("interrupted"));
        player.terminate();
        QVERIFY(player.waitForFinished(kPatienceMs));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 130);
        for (const auto &sim : mSims)
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("land")));
    }

    // With --stop-on-error the program lands by itself; the user's first
    // request after that is a first request like any other (the landing
    // again, the summary, exit code 1), not a second that ends the program
    // at once. A drone that never answers keeps the run waiting meanwhile.
    void aRequestAfterStopOnErrorIsAFirstOne()
    {
        LoopbackPeer silent(mPort, QHostAddress(QStringLiteral("127.0.0.4")));
        QProcess player;
        start(player, "command:WAIT30\r\ntakeoff:WAIT400\r\nforward 600:WAIT3000\r\nland\r\n",
              {QStringLiteral("--stop-on-error"), QStringLiteral("--address"), QStringLiteral("127.0.0.4")});
        QVERIFY(readUntil(player, "stopping at the first error", 1).contains("stopping at the first error"));
        // Its landing and the copies for the silent drone have all left.
        QTRY_VERIFY_WITH_TIMEOUT(silent.payloads().count(QStringLiteral("land"))
                                     == int(safety::kLandingCopyAtMs.size()),
                                 kPatienceMs);
        QCOMPARE(player.state(), QProcess::Running);
        ::kill(pid_t(player.processId()), SIGINT);
        QVERIFY(player.waitForFinished(kPatienceMs));
        const QByteArray output = player.readAllStandardOutput();
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        QVERIFY2(output.contains("interrupted") && output.contains("summary:"), output.constData());
    }

    // The room fence, whole: a plan that would fly through the front wall
    // of a small room (kept as the Flight Path window keeps it). With
    // --fence the command that would is not sent, the output says why, and
    // the drones stay inside; without it, it is sent.
    void fenceHoldsTheDrones_data()
    {
        QTest::addColumn<bool>("fence");
        QTest::newRow("fence on") << true;
        QTest::newRow("fence off") << false;
    }
    void fenceHoldsTheDrones()
    {
        QFETCH(bool, fence);
        QTemporaryDir config;
        {
            QSettings kept(config.filePath(QStringLiteral("Flitbench/Flitbench.conf")), QSettings::IniFormat);
            plan::CheckSettings room;
            room.ceilingCm = 300;
            room.room = plan::RoomBox{-100, 100, -100, 100};
            plan::saveCheckSettings(kept, room);
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        start(p, "command:WAIT30\r\ntakeoff:WAIT400\r\nforward 50:WAIT60\r\nforward 100:WAIT120\r\nland\r\n",
              fence ? QStringList{QStringLiteral("--fence")} : QStringList{});
        QVERIFY(p.waitForFinished(kPatienceMs));
        const QString output = QString::fromUtf8(p.readAllStandardOutput());
        const QString refused = QStringLiteral("forward 100: would end 0.5 m past the room's front wall; not sent");
        QCOMPARE(output.count(refused), fence ? 1 : 0);
        QVERIFY2(p.exitCode() == (fence ? 1 : 0), qPrintable(output));
        for (const auto &sim : mSims) {
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("land")));
            QCOMPARE(sim->commands().contains(QStringLiteral("forward 50")), true);
            QCOMPARE(sim->commands().contains(QStringLiteral("forward 100")), !fence);
        }
    }

    // Output piped into a program that has ended (as "| head -n 1" does)
    // neither ends the run nor stops its landing; the closed output is
    // said once on standard error.
    void closedOutputStillLands()
    {
        QProcess player;
        QProcess reader;
        player.setStandardOutputProcess(&reader);
        start(player, "command:WAIT30\r\ntakeoff:WAIT600\r\nforward 50:WAIT3000\r\n", {});
        reader.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
        QVERIFY(reader.waitForFinished(kPatienceMs));
        QVERIFY(reader.readAllStandardOutput().startsWith("flitbench-play: "));
        for (const auto &sim : mSims)
            QTRY_VERIFY_WITH_TIMEOUT(sim->commands().contains(QStringLiteral("forward 50")), kPatienceMs);
        player.terminate();
        QVERIFY(player.waitForFinished(kPatienceMs));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 1);
        for (const auto &sim : mSims)
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("land")));
        QCOMPARE(player.readAllStandardError().count("standard output is closed"), 1);
    }

    // The plan that ends in the air is flown as it is; the summary says so.
    void planLeavingTheDroneInTheAirIsTold()
    {
        const Run run = play("command:WAIT30\r\ntakeoff:WAIT400\r\nup 30\r\n");
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.output.contains("the plan leaves the drone in the air"));
        QVERIFY(run.sentAt(QStringLiteral("land")).isEmpty());
        for (const auto &sim : mSims) {
            QTRY_VERIFY(sim->commands().contains(QStringLiteral("up 30")));
            QVERIFY(!sim->commands().contains(QStringLiteral("land")));
        }
    }

    // Each aimed at both simulators, which see whatever a refused usage or a
    // check sends: nothing at all.
    void usageAndCheck_data()
    {
        QTest::addColumn<QByteArray>("file");        // empty: none written
        QTest::addColumn<QStringList>("arguments");  // "PLAN" stands for the file; the simulators added
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("no file") << QByteArray() << QStringList{} << 2 << "give one flight plan file";
        QTest::newRow("missing file") << QByteArray() << QStringList{"PLAN"} << 2 << "cannot read";
        QTest::newRow("not an address") << kFlight << QStringList{"PLAN", "--address", "drone"} << 2
                                        << "not an IP address";
        QTest::newRow("no commands in the form") << QByteArray("\r\n") << QStringList{"PLAN"} << 2
                                                 << "holds no commands";
        QTest::newRow("check: problems") << QByteArray("command\r\ntakeoff:WAIT400\r\nforwrad 50\r\nland\r\n")
                                         << QStringList{"--check", "PLAN"} << 1 << "line 3: \"forwrad 50\"";
        QTest::newRow("check: none") << kFlight << QStringList{"--check", "PLAN"} << 0 << "No problems.";
        const QByteArray stop("command\r\ntakeoff:WAIT400\r\nstop:WAIT30\r\nland\r\n");
        QTest::newRow("check: a 2.0 command on a 1.3 drone") << stop << QStringList{"--check", "--sdk", "1.3", "PLAN"}
                                                             << 1 << "for a drone of SDK 1.3";
        QTest::newRow("check: the same on 3.0") << stop << QStringList{"--check", "--sdk", "3.0", "PLAN"} << 0
                                                << "No problems.";
        QTest::newRow("check: a note is no problem")
            << QByteArray("command\r\ntakeoff:WAIT400\r\nkeepalive:WAIT30\r\nland\r\n")
            << QStringList{"--check", "PLAN"} << 0 << "No problems, 1 note.";
        QTest::newRow("check: no such version") << kFlight << QStringList{"--check", "--sdk", "2.5", "PLAN"} << 2
                                                << "--sdk takes 1.3, 2.0 or 3.0";
    }
    void usageAndCheck()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const QString path = mFolder.filePath(QStringLiteral("usage.txt"));
        QFile::remove(path);
        if (!file.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PLAN$")), path);
        QProcess p;
        p.start(kPlay, arguments + simulators());
        QVERIFY(p.waitForFinished(kPatienceMs));
        const QString output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        QVERIFY2(output.contains(said), qPrintable(output));
        for (const auto &sim : mSims) {
            QVERIFY(sim->sync());
            QCOMPARE(sim->commands(), QStringList());
        }
    }

private:
    // The program's own landing goes out again while the drone has not
    // answered it (a drone that is landing refuses the copy): the commands
    // with those copies taken off the end.
    static QStringList withoutLandingRepeats(QStringList commands)
    {
        while (commands.size() > 1 && commands.last() == u"land" && commands.at(commands.size() - 2) == u"land")
            commands.removeLast();
        return commands;
    }

    // The options that aim the player at both simulators.
    QStringList simulators() const
    {
        return {QStringLiteral("--address"), QStringLiteral("127.0.0.2"), QStringLiteral("--address"),
                QStringLiteral("127.0.0.3"), QStringLiteral("--port"), QString::number(mPort),
                QStringLiteral("--time-scale"), QStringLiteral("0.1")};
    }

    QString writePlan(const QByteArray &plan)
    {
        const QString path = mFolder.filePath(QStringLiteral("slow.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(plan);
        return path;
    }

    // What the program prints until the text has come `times` times (or
    // the patience runs out).
    static QByteArray readUntil(QProcess &p, const QByteArray &text, int times)
    {
        QByteArray output;
        QDeadlineTimer deadline(kPatienceMs);
        while (output.count(text) < times && !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            output += p.readAllStandardOutput();
        }
        return output;
    }

    void start(QProcess &p, const QByteArray &plan, const QStringList &extra)
    {
        const QString path = mFolder.filePath(QStringLiteral("plan.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(plan);
        f.close();
        p.start(kPlay, QStringList{path} + simulators() + extra);
    }

    Run play(const QByteArray &plan, const QStringList &extra = {})
    {
        QProcess p;
        start(p, plan, extra);
        Run run;
        if (!p.waitForFinished(kPatienceMs))
            return run;
        run.exitCode = p.exitCode();
        run.output = QString::fromUtf8(p.readAllStandardOutput());
        return run;
    }

    QTemporaryDir mFolder;
    quint16 mPort = 0;
    std::vector<std::unique_ptr<Sim>> mSims;
};

QTEST_MAIN(TestPlay)
#include "test_play.moc"
