// flitbench-play's run on a radio link that loses datagrams: how long each
// command may take to be answered, which command an answer belongs to, a
// lost answer that costs its own command one line and nothing else, the
// program's landing sent again until answered, and a plan's stick values
// repeated so that a lost centring cannot leave the drone flying. The run
// flies against a scripted drone on 127.0.0.2 that loses chosen datagrams.

#include "link/AnswerBook.h"
#include "PlayRun.h"

#include "LoopbackPeer.h"
#include "record/PlayQueue.h"

#include <QHash>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <optional>

namespace {

constexpr qint64 kBase = 1000;   // the base window the runs here are given

// A drone on a loopback address (127.0.0.2 unless told) that answers at
// once: "ok", a value to a query, nothing to "rc". Chosen datagrams are
// lost on the way to it, chosen answers on the way back, and chosen
// answers come after a delay.
class ScriptedDrone {
public:
    explicit ScriptedDrone(const QString &at = QStringLiteral("127.0.0.2"), quint16 port = 0)
    {
        const QHostAddress address(at);
        requireLoopback(address);
        if (!mSocket.bind(address, port))
            qFatal("the scripted drone cannot bind");
        QObject::connect(&mSocket, &QUdpSocket::readyRead, [this] { read(); });
    }

    QHostAddress address() const { return mSocket.localAddress(); }
    quint16 port() const { return mSocket.localPort(); }
    QUdpSocket &socket() { return mSocket; }

    // The next `times` datagrams with this text never arrive.
    void loseCommand(const QString &command, int times = 1) { mLoseCommand[command] += times; }
    // Its answer to this command is lost (the drone answers, the radio
    // drops it).
    void loseAnswer(const QString &command) { mLoseAnswer << command; }
    void answer(const QString &command, const QByteArray &answer, int afterMs = 0)
    {
        mAnswers[command] = {answer, afterMs};
    }

    // Reads what has arrived (the event loop does it too).
    void take() { read(); }

    QStringList received;   // what arrived, in order
    QStringList lost;       // what was lost on the way to it

private:
    struct Answer {
        QByteArray text;
        int afterMs = 0;
    };

    void read()
    {
        while (mSocket.hasPendingDatagrams()) {
            const QNetworkDatagram d = mSocket.receiveDatagram();
            const QString command = QString::fromUtf8(d.data());
            if (mLoseCommand.value(command) > 0) {
                --mLoseCommand[command];
                lost << command;
                continue;
            }
            received << command;
            if (command.startsWith(QLatin1String("rc ")))
                continue;
            Answer a = mAnswers.value(command, {command.endsWith(u'?') ? "87" : "ok", 0});
            if (mLoseAnswer.contains(command))
                continue;
            const QHostAddress to = d.senderAddress();
            const quint16 port = quint16(d.senderPort());
            QTimer::singleShot(a.afterMs, &mSocket,
                               [this, to, port, a] { mSocket.writeDatagram(a.text, to, port); });
        }
    }

    QUdpSocket mSocket;
    QHash<QString, int> mLoseCommand;
    QStringList mLoseAnswer;
    QHash<QString, Answer> mAnswers;
};

// A plan of commands, each followed by a wait of `ticks`.
QList<record::PlayLine> schedule(const QStringList &commands, int ticks = 6)
{
    QString text;
    for (const QString &c : commands)
        text += QStringLiteral("%1:WAIT%2\r\n").arg(c).arg(ticks);
    return record::parsePlayQueue(text);
}

// The "command -> answer" lines of a run's output, without their times,
// in the order printed.
QStringList answerLines(const QStringList &output)
{
    QStringList lines;
    static const QRegularExpression time(QStringLiteral("^\\s*[0-9.]+  "));
    for (QString line : output) {
        if (!line.contains(QLatin1String(" -> ")))
            continue;
        lines << line.remove(time);
    }
    return lines;
}

// What a Book does with a script of events: "> cmd" sends a command with a
// window of 1000 ms, "= cmd" one that the drone answers at once, ">> land"
// the program's landing (copies of it from 200 ms on), "@ cmd" and "@> land"
// the same with what the rules expect (a base of 1000 ms, the command's
// time and least time), "< text" is an answer, "+ms" lets time pass. Each command told overdue or matched is one
// line.
QStringList replay(const QStringList &events)
{
    answers::Book book;
    qint64 now = 0;
    QStringList told;
    const auto tellOverdue = [&] {
        for (const answers::Sent &s : book.expire(now))
            told << QStringLiteral("%1 -> %2").arg(s.command, s.errorSeen ? u"error stands"_qs : u"no answer"_qs);
    };
    answers::Windows windows(1000);
    for (const QString &e : events) {
        if (e == u">> land") {
            book.sentLanding(now, 1000, 200);
        } else if (e == u"@> land") {
            book.sentLanding(now, *windows.expect(QStringLiteral("land")), 200);
        } else if (e.startsWith(QLatin1String("@ "))) {
            book.sent(e.mid(2), now, *windows.expect(e.mid(2)));
        } else if (e.startsWith(QLatin1String("> ")) || e.startsWith(QLatin1String("= "))) {
            book.sent(e.mid(2), now, 1000, e.startsWith(u'='));
        } else if (e.startsWith(u'+')) {
            now += e.mid(1).toLongLong();
            tellOverdue();
        } else {
            tellOverdue();
            const QString text = e.mid(2);
            const answers::Match m = book.answered(text, now);
            switch (m.type) {
            case answers::Match::Type::None:
                told << QStringLiteral("(none) -> %1").arg(text);
                break;
            case answers::Match::Type::Late:
                told << QStringLiteral("%1 -> %2 (late)").arg(m.command.command, text);
                break;
            case answers::Match::Type::OnTime:
                told << QStringLiteral("%1 -> %2%3").arg(m.command.command, text,
                                                         m.waitsOn ? u" (waits on)"_qs : QString());
                break;
            }
        }
    }
    now += 100000;
    tellOverdue();
    return told;
}

} // namespace

class TestPlayRun : public QObject {
    Q_OBJECT
private slots:
    // The window of the last command after the ones before it: the base
    // and the drone's time for it by the rules, at the speed the plan set.
    void answerWindows_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<qint64>("windowMs");
        QTest::newRow("command") << QStringList{"command"} << kBase;
        QTest::newRow("query") << QStringList{"command", "battery?"} << kBase;
        QTest::newRow("takeoff") << QStringList{"command", "takeoff"} << kBase + 6000;
        QTest::newRow("land") << QStringList{"takeoff", "land"} << kBase + 4000;
        QTest::newRow("move at the usual speed") << QStringList{"takeoff", "forward 50"} << kBase + 500;
        QTest::newRow("slow move") << QStringList{"takeoff", "speed 10", "forward 500"} << kBase + 50000;
        QTest::newRow("speed refused keeps the last")
            << QStringList{"takeoff", "speed 20", "speed 600", "up 100"} << kBase + 5000;
        QTest::newRow("turn") << QStringList{"takeoff", "cw 90"} << kBase + 1000;
        QTest::newRow("flip") << QStringList{"takeoff", "flip l"} << kBase + 2000;
        QTest::newRow("go at its own speed") << QStringList{"takeoff", "speed 10", "go 100 0 0 50"} << kBase + 2000;
        QTest::newRow("move out of range: refused at once") << QStringList{"takeoff", "forward 600"} << kBase;
        QTest::newRow("stick: never answered") << QStringList{"takeoff", "rc 0 50 0 0"} << qint64(-1);
    }
    void answerWindows()
    {
        QFETCH(QStringList, commands);
        QFETCH(qint64, windowMs);
        answers::Windows windows(kBase);
        qint64 last = 0;
        for (const QString &c : commands)
            last = windows.next(c);
        QCOMPARE(last, windowMs);
    }

    void matching_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("a lost ok costs its own command one line")
            << QStringList{"> command", "< ok", "> speed 50", "+100", "> battery?", "< 87",
                           "> forward 50", "< ok", "> land", "< ok"}
            << QStringList{"command -> ok", "battery? -> 87", "forward 50 -> ok", "land -> ok",
                           "speed 50 -> no answer"};
        QTest::newRow("an answer after a newer command left is the newer one's")
            << QStringList{"> takeoff", "+500", "> forward 50", "< ok"}
            << QStringList{"forward 50 -> ok", "takeoff -> no answer"};
        QTest::newRow("answers of two kinds in either order")
            << QStringList{"> forward 50", "> battery?", "< 87", "< ok"}
            << QStringList{"battery? -> 87", "forward 50 -> ok"};
        QTest::newRow("an error goes to a command that is no query")
            << QStringList{"> battery?", "> forward 600", "< error"}
            << QStringList{"forward 600 -> error", "battery? -> no answer"};
        QTest::newRow("a query the drone does not know")
            << QStringList{"> command", "< ok", "> sdk?", "< unknown command: sdk?"}
            << QStringList{"command -> ok", "sdk? -> unknown command: sdk?"};
        QTest::newRow("ok is no query's answer")
            << QStringList{"> battery?", "< ok"}
            << QStringList{"(none) -> ok", "battery? -> no answer"};
        QTest::newRow("after its deadline, late")
            << QStringList{"> forward 500", "+1500", "< ok"}
            << QStringList{"forward 500 -> no answer", "forward 500 -> ok (late)"};
        QTest::newRow("after its deadline, a newer command waiting takes it")
            << QStringList{"> forward 500", "+1500", "> cw 90", "< ok"}
            << QStringList{"forward 500 -> no answer", "cw 90 -> ok"};
        QTest::newRow("nothing sent") << QStringList{"< ok"} << QStringList{"(none) -> ok"};
        QTest::newRow("the landing's error before a copy left settles it")
            << QStringList{">> land", "+10", "< error"} << QStringList{"land -> error"};
        QTest::newRow("the landing's error after a copy left waits on for ok")
            << QStringList{">> land", "+250", "< error", "+500", "< ok"}
            << QStringList{"land -> error (waits on)", "land -> ok"};
        QTest::newRow("the landing's error with no ok after it stands")
            << QStringList{">> land", "+250", "< error"}
            << QStringList{"land -> error (waits on)", "land -> error stands"};
        QTest::newRow("the landing yields to an older command answered at once")
            << QStringList{"= forward 600", ">> land", "< out of range", "+500", "< ok"}
            << QStringList{"forward 600 -> out of range", "land -> ok"};
        QTest::newRow("the landing refused by a drone busy with a move")
            << QStringList{"> forward 500", ">> land", "< error", "+500", "< ok"}
            << QStringList{"land -> error", "forward 500 -> ok"};
        QTest::newRow("an ok sooner than the newer command can take is the older one's")
            << QStringList{"@ cw 90", "+1000", "@ forward 100", "+1", "< ok", "+1000", "< ok"}
            << QStringList{"cw 90 -> ok", "forward 100 -> ok"};
        QTest::newRow("a move's late ok is not the landing's")
            << QStringList{"@ forward 100", "+600", "@> land", "+50", "< ok"}
            << QStringList{"forward 100 -> ok", "land -> no answer"};
        QTest::newRow("the landing's own ok, once it can have landed")
            << QStringList{"@> land", "+50", "< ok", "+1000", "< ok"}
            << QStringList{"(none) -> ok", "land -> ok"};
        QTest::newRow("a plan's command does not yield to an older one")
            << QStringList{"= speed 50", "+100", "= cw 90", "< ok"}
            << QStringList{"cw 90 -> ok", "speed 50 -> no answer"};
    }
    void matching()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, told);
        QCOMPARE(replay(events), told);
    }

    // One datagram lost, either way: its own command is told "no answer"
    // at its deadline, every other answer stays on its own command.
    void aLossCostsOneLine_data()
    {
        QTest::addColumn<QString>("lostCommand");   // lost on the way to the drone
        QTest::addColumn<QString>("lostAnswer");    // lost on the way back
        QTest::addColumn<int>("exitCode");
        QTest::newRow("nothing lost") << QString() << QString() << 0;
        QTest::newRow("the ok of command") << QString() << u"command"_qs << 1;
        QTest::newRow("the value of battery?") << QString() << u"battery?"_qs << 1;
        QTest::newRow("the command forward 50") << u"forward 50"_qs << QString() << 1;
    }
    void aLossCostsOneLine()
    {
        QFETCH(QString, lostCommand);
        QFETCH(QString, lostAnswer);
        QFETCH(int, exitCode);
        ScriptedDrone drone;
        // As a drone does: "takeoff" is answered when it is up, here early
        // enough for the plan's pause.
        drone.answer(QStringLiteral("takeoff"), "ok", 50);
        if (!lostCommand.isEmpty())
            drone.loseCommand(lostCommand);
        if (!lostAnswer.isEmpty())
            drone.loseAnswer(lostAnswer);
        QStringList output;
        const int code = fly(drone, schedule({"command", "takeoff", "battery?", "forward 50", "land"}), &output);
        QCOMPARE(code, exitCode);
        QStringList expected = {"command -> ok", "takeoff -> ok", "battery? -> 87", "forward 50 -> ok", "land -> ok"};
        const QString lost = lostCommand.isEmpty() ? lostAnswer : lostCommand;
        expected.removeIf([&](const QString &l) { return !lost.isEmpty() && l.startsWith(lost + u" ->"_qs); });
        QStringList got = answerLines(output);
        const QStringList noAnswer = got.filter(QStringLiteral("no answer"));
        got.removeIf([](const QString &l) { return l.contains(QLatin1String("no answer")); });
        QCOMPARE(got, expected);
        QCOMPARE(noAnswer.size(), lost.isEmpty() ? 0 : 1);
        if (!lost.isEmpty())
            QVERIFY2(noAnswer.first().startsWith(lost + QStringLiteral(" -> no answer within ")), qPrintable(noAnswer.first()));
        QCOMPARE(output.filter(QRegularExpression(QStringLiteral("no answer: %1(,|$)").arg(lost.isEmpty() ? 0 : 1))).size(), 1);
    }

    // A slow move is answered when it is done: within the drone's time for
    // it, not a fixed window.
    void aSlowMoveIsAnsweredInTime()
    {
        ScriptedDrone drone;
        // 50 cm at 10 cm/s: 5 s for the drone, answered after 2.5 s here
        // (past the base window, well within the drone's time).
        drone.answer(QStringLiteral("forward 50"), "ok", int(2 * kBase + kBase / 2));
        QStringList output;
        const int code = fly(drone, schedule({"command", "takeoff", "speed 10", "forward 50"}), &output);
        QCOMPARE(code, 0);
        QVERIFY2(answerLines(output).contains(QStringLiteral("forward 50 -> ok")), qPrintable(output.join(u'\n')));
        QCOMPARE(output.filter(QStringLiteral("no answer within")), QStringList{});
    }

    // A landing while a move waits for its answer stops the move first;
    // if the move's answer never comes, the line says the landing stopped
    // it (the drone may not answer a move cut short).
    void aMoveStoppedForTheLandingIsTold()
    {
        ScriptedDrone drone;
        drone.loseAnswer(QStringLiteral("forward 50"));
        QStringList output;
        const int code = fly(drone, schedule({"command", "takeoff", "forward 50", "land"}), &output);
        QCOMPARE(code, 1);
        const qsizetype move = drone.received.indexOf(u"forward 50"_qs);
        QCOMPARE(drone.received.mid(move + 1, 2), (QStringList{"stop", "land"}));
        QCOMPARE(output.filter(QStringLiteral("forward 50 -> no answer within")).size(), 1);
        QVERIFY2(output.filter(QStringLiteral("forward 50 -> no answer within")).first().endsWith(
                     QStringLiteral("(the landing stopped it first)")),
                 qPrintable(output.join(u'\n')));
        QCOMPARE(answerLines(output).filter(QStringLiteral("stop ->")), QStringList{});
    }

    // With --stop-on-error the program's own landing leaves at once and
    // again while the drone has not answered: the first copy lost, the
    // drone still lands. Only the first is printed.
    void theStopOnErrorLandingSurvivesALoss()
    {
        ScriptedDrone drone;
        drone.answer(QStringLiteral("forward 600"), "out of range");
        drone.loseCommand(QStringLiteral("land"));
        QStringList output;
        const int code = fly(drone, schedule({"command", "takeoff", "forward 600", "cw 90", "land"}, 30), &output,
                             true);
        QCOMPARE(code, 1);
        QCOMPARE(drone.received, (QStringList{"command", "takeoff", "forward 600", "land"}));
        QCOMPARE(output.filter(QRegularExpression(QStringLiteral("^\\s*[0-9.]+  land$"))).size(), 1);
        QVERIFY2(answerLines(output).contains(QStringLiteral("land -> ok")), qPrintable(output.join(u'\n')));
    }

    // Two drones refuse the same command at once: the first refusal lands
    // both while the second drone's is still on its way. That one is still
    // its command's, and the landing's "ok" the landing's.
    void theLandingLeavesOtherAnswersAlone()
    {
        ScriptedDrone first;
        ScriptedDrone second(QStringLiteral("127.0.0.3"), first.port());
        for (ScriptedDrone *d : {&first, &second})
            d->answer(QStringLiteral("forward 600"), "out of range");
        first.answer(QStringLiteral("land"), "ok", 300);
        second.answer(QStringLiteral("land"), "ok", 300);
        PlayOptions o = options(first, true);
        o.drones << second.address();
        QStringList output;
        PlayRun run(o, [&](const QString &line) { output << line; });
        QSignalSpy done(&run, &PlayRun::done);
        QString error;
        QVERIFY(run.start(schedule({"command", "takeoff", "forward 600", "cw 90", "land"}, 30), &error));
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toInt(), 1);
        QStringList lines = answerLines(output);
        lines.sort();
        QCOMPARE(lines, (QStringList{"command -> ok  (127.0.0.2)", "command -> ok  (127.0.0.3)",
                                     "forward 600 -> out of range  (127.0.0.2)",
                                     "forward 600 -> out of range  (127.0.0.3)", "land -> ok  (127.0.0.2)",
                                     "land -> ok  (127.0.0.3)", "takeoff -> ok  (127.0.0.2)",
                                     "takeoff -> ok  (127.0.0.3)"}));
    }

    // Stopped by the user: "land" has left before the first line about it
    // is printed, and goes again when that first copy is lost.
    void anInterruptLandsBeforeItPrints()
    {
        ScriptedDrone drone;
        drone.loseCommand(QStringLiteral("land"));
        bool interrupting = false;
        std::optional<bool> landingHadLeft;   // at the first line printed after the request
        PlayRun run(options(drone), [&](const QString &) {
            if (interrupting && !landingHadLeft) {
                drone.take();
                landingHadLeft = drone.lost.contains(u"land"_qs);
            }
        });
        QSignalSpy done(&run, &PlayRun::done);
        QString error;
        QVERIFY(run.start(record::parsePlayQueue(u"command:WAIT6\r\ntakeoff:WAIT600\r\ncw 90\r\n"_qs), &error));
        QTRY_VERIFY(drone.received.contains(u"takeoff"_qs));
        interrupting = true;
        run.interrupt();
        QVERIFY(landingHadLeft.has_value());
        QVERIFY(*landingHadLeft);
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toInt(), 1);
        QCOMPARE(drone.received.count(u"land"_qs), 1);   // the first repeat, answered
    }

    // A plan's stick values are repeated: the centring lost, the drone
    // still hears it. A manoeuvre of the drone's own ends the repeats.
    void playedSticksAreRepeated()
    {
        ScriptedDrone drone;
        drone.loseCommand(QStringLiteral("rc 0 0 0 0"));
        QStringList output;
        const int code = fly(drone, schedule({"command", "takeoff", "rc 0 50 0 0", "rc 0 0 0 0", "rc 0 -40 0 0",
                                          "forward 50"}, 30), &output);
        QCOMPARE(code, 0);
        const QStringList &got = drone.received;
        QVERIFY2(got.contains(u"rc 0 0 0 0"_qs), qPrintable(got.join(u", ")));
        QVERIFY(got.count(u"rc 0 50 0 0"_qs) > 1);
        // Nothing of the sticks after the move left.
        QCOMPARE(got.mid(got.indexOf(u"forward 50"_qs) + 1), QStringList{});
        QCOMPARE(answerLines(output).filter(QStringLiteral("rc ")), QStringList{});
    }

private:
    static PlayOptions options(const ScriptedDrone &drone, bool stopOnError = false)
    {
        PlayOptions o;
        o.drones = {drone.address()};
        o.port = drone.port();
        o.stopOnError = stopOnError;
        o.answerBaseMs = kBase;
        // It answers at once, sooner than a drone can fly anything.
        o.dronePace = 0;
        return o;
    }

    // Flies the plan against the drone; the exit code, -1 when the run
    // does not end.
    static int fly(ScriptedDrone &drone, const QList<record::PlayLine> &schedule, QStringList *output,
                   bool stopOnError = false)
    {
        PlayRun run(options(drone, stopOnError), [output](const QString &line) { *output << line; });
        QSignalSpy done(&run, &PlayRun::done);
        QString error;
        if (!run.start(schedule, &error))
            return -1;
        if (!done.wait(20000))
            return -1;
        // Whatever the drone still sends (the repeats) is seen too.
        QTest::qWait(400);
        return done.first().first().toInt();
    }
};

QTEST_MAIN(TestPlayRun)
#include "test_playrun.moc"
