// Playback of the "Original" form: reading its lines, the order and the
// timing of the commands it sends to a loopback drone, PLAY / PAUSE / STOP,
// and which text change enables PLAY.

#include "Fixture.h"

#include "app/App.h"
#include "record/PlayQueue.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using record::PlayLine;

namespace {

// Five CRLF-separated lines. Each waits in ticks of 1/60 s, so WAIT30 is 500 ms, WAIT180 is 3000,
// WAIT120 is 2000 and WAIT90 is 1500. "land" has no wait, which gives 0. These are the figures in
// kExampleWaits.
const QString kExampleFlight = QStringLiteral(
    "command:WAIT30\r\ntakeoff:WAIT180\r\nforward 50:WAIT120\r\ncw 90:WAIT90\r\nland\r\n");
// The commands in the order the flight must send them, without their wait fields.
const QStringList kExampleCommands = {"command", "takeoff", "forward 50", "cw 90", "land"};
// The wait after each command in whole ms, indexed like kExampleCommands. exampleFlight adds them
// up to get each absolute due time.
const QList<qint64> kExampleWaits = {500, 3000, 2000, 1500, 0};

// The playback clock, moved by hand while installed.
struct ManualClock {
    // The start value only has to be fixed. Tests measure every due time from it, never from zero.
    qint64 now = 1000;
    // The installed function reads this object's `now`, so the clock must outlive every use of
    // playback. Declaring it before the fixture makes it destroyed after the fixture, since locals
    // are destroyed in reverse order.
    ManualClock() { record::setPlayClock([this] { return now; }); }
    ~ManualClock() { record::setPlayClock({}); }
};

// Stopped means all four hold together: the play flag is off, the button reads PLAY again, STOP is
// disabled and no wait is pending.
bool isStopped(const RecWin &rec)
{
    return !rec.mIsPlay && rec.PlayBB->text() == QLatin1String("PLAY") && !rec.StopBB->isEnabled()
           && !rec.PlayTimer->isActive();
}

// PLAY doubles as PAUSE while playing. The timer is single-shot because each wait is armed on its
// own after a command leaves.
bool isPlaying(const RecWin &rec)
{
    return rec.mIsPlay && rec.PlayBB->text() == QLatin1String("PAUSE") && rec.StopBB->isEnabled()
           && rec.PlayTimer->isActive() && rec.PlayTimer->isSingleShot();
}

// Area 0 is the Original form. Playback reads it at the click, so the text must be set before
// clicking.
void play(WindowFixture &f, const QString &original)
{
    f.rec.setMjText(0, original);
    QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
}

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    // A tick is 1/60 s exactly: waits in ns, truncated, and in whole ms.
    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command");
        QTest::addColumn<qint64>("waitNs");
        QTest::addColumn<qint64>("waitMs");
        // Used by the saturation row: a wait too large for qint64 ns clamps to this, and its ms
        // value is the clamp divided by 10^6.
        const qint64 max = std::numeric_limits<qint64>::max();
        // WAIT120 is 120/60 s, which is 2·10^9 ns and 2000 ms.
        QTest::newRow("recorded line") << "forward 50:WAIT120" << "forward 50" << qint64(2000000000) << qint64(2000);
        // One tick is 10^9/60 = 16666666.67 ns, truncated to 16666666. The ms value is that ns
        // figure divided by 10^6 and truncated, giving 16.
        QTest::newRow("one tick") << "cw 90:WAIT1" << "cw 90" << qint64(16666666) << qint64(16);
        QTest::newRow("one second") << "cw 90:WAIT60" << "cw 90" << qint64(1000000000) << qint64(1000);
        QTest::newRow("no wait") << "cw 90" << "cw 90" << qint64(0) << qint64(0);
        // A fractional tick count is accepted: 12.5 × 10^9/60 = 208333333.3 ns, truncated, and 208
        // ms.
        QTest::newRow("fraction") << "up 30:WAIT12.5" << "up 30" << qint64(208333333) << qint64(208);
        // 0.06 × 10^9/60 comes to exactly 10^6 ns, so 1 ms.
        QTest::newRow("small fraction") << "up 30:WAIT0.06" << "up 30" << qint64(1000000) << qint64(1);
        QTest::newRow("fraction alone") << "up 30:WAIT.5" << "up 30" << qint64(8333333) << qint64(8);
        // Digits below one ns truncate to nothing, so the wait is 0.
        QTest::newRow("fraction beyond a ns") << "up 30:WAIT0.0000000000001" << "up 30" << qint64(0) << qint64(0);
        // Only the text between the first and second colon is searched for WAIT.
        QTest::newRow("second colon ends the field") << "cw 90:WAIT90:x" << "cw 90" << qint64(1500000000) << qint64(1500);
        // A WAIT after the second colon is ignored, so the line has no wait.
        QTest::newRow("wait after the second colon") << "cw 90:x:WAIT90" << "cw 90" << qint64(0) << qint64(0);
        // WAIT matches in any case.
        QTest::newRow("lower case") << "left 20:wait10" << "left 20" << qint64(166666666) << qint64(166);
        QTest::newRow("mixed case") << "left 20:WaIt3" << "left 20" << qint64(50000000) << qint64(50);
        // Text before WAIT within the field is skipped.
        QTest::newRow("text before WAIT") << "a:xyWAIT2" << "a" << qint64(33333333) << qint64(33);
        QTest::newRow("further WAIT ends the number") << "a:WAIT5WAIT7" << "a" << qint64(83333333) << qint64(83);
        // The number must follow WAIT directly. Here a second WAIT comes first, so no number is
        // read.
        QTest::newRow("WAIT twice, nothing between") << "a:WAITWAIT7" << "a" << qint64(0) << qint64(0);
        QTest::newRow("not a number") << "a:WAITabc" << "a" << qint64(0) << qint64(0);
        QTest::newRow("number then text") << "a:WAIT3ticks" << "a" << qint64(50000000) << qint64(50);
        QTest::newRow("no WAIT in the field") << "a:120" << "a" << qint64(0) << qint64(0);
        QTest::newRow("empty field") << "a::WAIT5" << "a" << qint64(0) << qint64(0);
        // A negative count reads as no wait rather than an early send.
        QTest::newRow("negative is no wait") << "a:WAIT-5" << "a" << qint64(0) << qint64(0);
        // The command may be empty; the wait is still read.
        QTest::newRow("no command") << ":WAIT5" << "" << qint64(83333333) << qint64(83);
        // Blanks around the command are not trimmed.
        QTest::newRow("blanks kept") << " cw 90 :WAIT1" << " cw 90 " << qint64(16666666) << qint64(16);
        // 5184000 ticks / 60 = 86400 s. The ns product overflows 32 bits, so it is built in
        // qint64.
        QTest::newRow("a day") << "a:WAIT5184000" << "a" << qint64(86400) * 1000000000 << qint64(86400000);
        QTest::newRow("huge saturates") << "a:WAIT99999999999999999999999" << "a" << max << max / 1000000;
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(qint64, waitNs);
        QFETCH(qint64, waitMs);
        // One line parses to three values: command, waitNs and waitMs.
        const PlayLine parsed = record::parsePlayLine(line);
        QCOMPARE(parsed.command, command);
        QCOMPARE(parsed.waitNs, waitNs);
        QCOMPARE(parsed.waitMs, waitMs);
    }

    void parseQueue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QList<qint64>>("waits");
        QTest::newRow("example flight") << kExampleFlight << kExampleCommands << kExampleWaits;
        // Empty lines are dropped. The trailing "b" needs no CRLF and has wait 0.
        QTest::newRow("empty lines skipped")
            << "\r\na:WAIT1\r\n\r\n\r\nb" << QStringList{"a", "b"} << QList<qint64>{16, 0};
        QTest::newRow("only empty lines") << "\r\n\r\n" << QStringList{} << QList<qint64>{};
        QTest::newRow("empty") << "" << QStringList{} << QList<qint64>{};
        // A line holding only a blank is not empty, so it plays as the command " ".
        QTest::newRow("blank line is a command") << " \r\n" << QStringList{" "} << QList<qint64>{0};
    }
    void parseQueue()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, commands);
        QFETCH(QList<qint64>, waits);
        QStringList gotCommands;
        QList<qint64> gotWaits;
        // Only waitMs is compared here. The ns precision is covered by parseLine.
        for (const PlayLine &line : record::parsePlayQueue(text)) {
            gotCommands << line.command;
            gotWaits << line.waitMs;
        }
        QCOMPARE(gotCommands, commands);
        QCOMPARE(gotWaits, waits);
    }

    void schedule_data()
    {
        QTest::addColumn<qint64>("dueNs");
        QTest::addColumn<qint64>("nowNs");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("due");
        // periodUntil gives whole ms from now to the due time, rounded down. isDue holds only once
        // now has reached the due time.
        QTest::newRow("whole wait ahead") << qint64(500000000) << qint64(0) << 500 << false;
        // (3500000000 − 507000000) ns = 2993 ms: the period shrinks by the handler's lateness.
        QTest::newRow("late handler shortens") << qint64(3500000000) << qint64(507000000) << 2993 << false;
        QTest::newRow("fraction left rounds down") << qint64(16666666) << qint64(0) << 16 << false;
        // 666666 ns left rounds to a period of 0, yet the line is not due.
        QTest::newRow("less than 1 ms left") << qint64(16666666) << qint64(16000000) << 0 << false;
        QTest::newRow("exactly due") << qint64(16666666) << qint64(16666666) << 0 << true;
        QTest::newRow("overdue") << qint64(510000000) << qint64(600000000) << 0 << true;
        // A saturated due time gives a period that clamps to the largest int rather than
        // overflowing the timer interval.
        QTest::newRow("longer than a timer")
            << record::addWait(0, std::numeric_limits<qint64>::max()) << qint64(0)
            << std::numeric_limits<int>::max() << false;
    }
    void schedule()
    {
        QFETCH(qint64, dueNs);
        QFETCH(qint64, nowNs);
        QFETCH(int, period);
        QFETCH(bool, due);
        QCOMPARE(record::periodUntil(dueNs, nowNs), period);
        QCOMPARE(record::isDue(dueNs, nowNs), due);
    }

    // Command k leaves when the waits of commands 0 to k-1 have passed since
    // PLAY; a handler that runs late does not push the later ones back.
    void exampleFlight_data()
    {
        QTest::addColumn<QList<qint64>>("lateness");   // of each timer event
        QTest::addColumn<QList<int>>("periods");       // armed after each command
        QTest::newRow("on time") << QList<qint64>{0, 0, 0, 0, 0} << QList<int>{500, 3000, 2000, 1500, 0};
        QTest::newRow("every event 7 ms late")
            << QList<qint64>{7, 7, 7, 7, 7} << QList<int>{500, 2993, 1993, 1493, 0};
        QTest::newRow("one event 600 ms late")
            << QList<qint64>{600, 0, 0, 0, 0} << QList<int>{500, 2400, 2000, 1500, 0};
    }
    void exampleFlight()
    {
        QFETCH(QList<qint64>, lateness);
        QFETCH(QList<int>, periods);
        ManualClock clock;
        WindowFixture f;
        // A drone that answers: the link has no move to stop before the
        // landing, and nothing to land again.
        f.peer.answerEvery("ok");
        // All due times below are measured from the clock value at PLAY.
        const qint64 start = clock.now;
        play(f, kExampleFlight);
        QVERIFY(f.peer.waitFor(1));
        QVERIFY(isPlaying(f.rec));
        // Right after PLAY the first command has left, and the timer holds its whole wait of 500
        // ms.
        QList<int> armed{f.rec.PlayTimer->interval()};
        qint64 due = start;
        for (int k = 1; k <= 4; ++k) {
            // Due times accumulate absolutely, so lateness added to the clock never feeds into
            // `due`.
            due += kExampleWaits[k - 1];
            clock.now = due + lateness[k - 1];
            // The slot is called by hand with the clock set, instead of waiting for the real
            // timer.
            f.rec.PlayTimer_Action();
            // Read before the event loop runs: a period of 0 fires at once.
            QVERIFY(isPlaying(f.rec));
            armed << f.rec.PlayTimer->interval();
            // Each timer event must have sent exactly one more datagram.
            QVERIFY(f.peer.waitFor(k + 1));
        }
        QCOMPARE(armed, periods);
        clock.now = due + lateness[4];
        f.rec.PlayTimer_Action();   // after the last wait: the queue is empty
        QVERIFY(isStopped(f.rec));
        // Lets any stray datagram arrive, so the comparison also proves nothing extra was sent.
        f.peer.settle(50);
        QCOMPARE(f.peer.payloads(), kExampleCommands);
    }

    // The period the timer is armed with after a single line is played.
    void lineWait_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("period");
        QTest::newRow("fraction") << "up 30:WAIT12.5" << "up 30" << 208;
        QTest::newRow("second colon") << "cw 90:WAIT90:x" << "cw 90" << 1500;
        QTest::newRow("lower case") << "left 20:wait10" << "left 20" << 166;
        QTest::newRow("no wait") << "cw 90" << "cw 90" << 0;
    }
    void lineWait()
    {
        QFETCH(QString, line);
        QFETCH(QString, sent);
        QFETCH(int, period);
        ManualClock clock;
        WindowFixture f;
        // The trailing "land" keeps the line under test from being the last, so a wait is armed
        // after it.
        play(f, line + QStringLiteral("\r\nland\r\n"));
        QVERIFY(isPlaying(f.rec));
        // The clock has not moved since PLAY, so the period equals the line's whole wait.
        QCOMPARE(f.rec.PlayTimer->interval(), period);
        QVERIFY(f.peer.waitFor(1));
        QCOMPARE(f.peer.payloads().first(), sent);
    }

    // The real timer drives a short flight to its end; the flight records
    // itself again on the way.
    void timerPlaysToTheEnd()
    {
        // No ManualClock is installed here, so the real clock and timer drive playback.
        WindowFixture f;
        f.peer.answerEvery("ok");
        // Waits of one and two ticks keep the real-time run short.
        play(f, QStringLiteral("command:WAIT1\r\ntakeoff:wait2\r\nforward 20\r\nland\r\n"));
        QVERIFY(f.peer.waitFor(4));
        // QTRY_VERIFY keeps the event loop running, so the last timer event can end playback.
        QTRY_VERIFY(isStopped(f.rec));
        f.peer.settle(50);
        // "land" follows "forward 20" at once, before the drone can have
        // flown it: the link stops the move first, on its own.
        QCOMPARE(f.peer.payloads(), (QStringList{"command", "takeoff", "forward 20", "stop", "land"}));
        // Re-recorded with the played pauses, it plays the same commands.
        QStringList replayed;
        for (const PlayLine &line : record::parsePlayQueue(f.rec.MjText(0)))
            replayed << line.command;
        QCOMPARE(replayed, (QStringList{"command", "takeoff", "forward 20", "land"}));
        // Only the prefix is fixed. Played waits measured in real time may vary.
        QVERIFY(f.rec.MjText(0).startsWith(QLatin1String("command:WAIT30\r\ntakeoff:WAIT")));
        QVERIFY(f.rec.MjText(2).endsWith(QLatin1String("\r\n40 ?\"SR LD\"\r\n")));
    }

    // A tick plays as 1/60 s, so a replay records itself again within a
    // tick per line, and replays do not grow a recording.
    void replayRecordsItselfWithinATick()
    {
        WindowFixture f;
        // 120 + 45 ticks is 2.75 s of real time, hence the 10 s wait for three datagrams.
        play(f, QStringLiteral("takeoff:WAIT120\r\nforward 20:WAIT45\r\nland\r\n"));
        QVERIFY(f.peer.waitFor(3, 10000));
        QTRY_VERIFY(isStopped(f.rec));
        const QStringList lines = f.rec.MjText(0).split(QStringLiteral("\r\n"));
        // Four recorded lines plus the empty piece after the final CRLF. A leading "command" line
        // appears in the recording though the plan has none.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("command:WAIT30"));
        const QRegularExpression wait(QStringLiteral("^(takeoff|forward 20):WAIT(\\d+)$"));
        const QList<int> played{120, 45};
        for (int i = 0; i < 2; ++i) {
            const QRegularExpressionMatch m = wait.match(lines[i + 1]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i + 1]));
            // A tolerance of one tick per line; equality would fail on timer jitter.
            QVERIFY2(std::abs(m.captured(2).toInt() - played[i]) <= 1, qPrintable(lines[i + 1]));
        }
        QCOMPARE(lines[3], QStringLiteral("land"));
    }

    void onlyEmptyLines()
    {
        WindowFixture f;
        // Nothing to play: PLAY leaves the window stopped at once.
        play(f, QStringLiteral("\r\n\r\n"));
        QVERIFY(isStopped(f.rec));
        f.peer.settle(100);
        QVERIFY(f.peer.payloads().isEmpty());
    }

    void stopLandsOnceAndEndsTheQueue()
    {
        ManualClock clock;
        WindowFixture f;
        f.peer.answerEvery("ok");
        play(f, kExampleFlight);
        QVERIFY(f.peer.waitFor(1));
        // Past command's 500 ms wait, so the next event sends "takeoff".
        clock.now += 500;
        f.rec.PlayTimer_Action();
        QVERIFY(f.peer.waitFor(2));
        // STOP sends "land" once and drops the rest of the queue.
        QTest::mouseClick(f.rec.StopBB, Qt::LeftButton);
        QVERIFY(isStopped(f.rec));
        // A timer event already on its way sends nothing either.
        f.rec.PlayTimer_Action();
        f.peer.settle(100);
        QCOMPARE(f.peer.payloads(), (QStringList{"command", "takeoff", "land"}));

        // The next PLAY starts from the first line of the re-recorded form.
        QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(4));
        QCOMPARE(f.peer.payloads().last(), QStringLiteral("command"));
        QCOMPARE(f.rec.player().remainingCommands(), (QStringList{"takeoff", "land"}));
        QVERIFY(isPlaying(f.rec));
    }

    void pauseHaltsSending()
    {
        ManualClock clock;
        WindowFixture f;
        play(f, kExampleFlight);
        QVERIFY(f.peer.waitFor(1));
        // While playing, PLAY is PAUSE. Afterwards the window shows the same state as stopped.
        QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
        QVERIFY(isStopped(f.rec));
        clock.now += 500;
        f.rec.PlayTimer_Action();
        f.peer.settle(100);
        QCOMPARE(f.peer.payloads(), QStringList{"command"});

        // PLAY after a pause starts again from the first line, so "command" is sent twice and all
        // lines after it remain.
        QTest::mouseClick(f.rec.PlayBB, Qt::LeftButton);
        QVERIFY(f.peer.waitFor(2));
        QCOMPARE(f.peer.payloads(), (QStringList{"command", "command"}));
        QCOMPARE(f.rec.player().remainingCommands(), kExampleCommands.mid(1));
    }

    // Each step types into an area ("i+text") or empties it by hand ("i-").
    void playEnabledByLastChange_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing typed") << QStringList{} << false;
        QTest::newRow("typed into Original") << QStringList{"0+go"} << true;
        QTest::newRow("typed into QB Q only") << QStringList{"5+x"} << true;
        // PLAY follows the last change: emptying MJ disables it although the Original still has
        // text.
        QTest::newRow("MJ emptied, Original still full") << QStringList{"0+go", "1+x", "1-"} << false;
        QTest::newRow("then typed into SR") << QStringList{"0+go", "1+x", "1-", "2+y"} << true;
        QTest::newRow("Original emptied, MJ still full") << QStringList{"1+x", "0+go", "0-"} << false;
    }
    void playEnabledByLastChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, enabled);
        WindowFixture f;
        for (const QString &step : steps) {
            // The first character is a single-digit index into MjEF; the second is '+' or '-'.
            QPlainTextEdit *area = f.rec.MjEF[step.left(1).toInt()];
            if (step.at(1) == u'+') {
                QTest::keyClicks(area, step.mid(2));
            } else {
                // Select all, then Backspace empties the area through the keyboard, so it counts
                // as a typed change.
                area->selectAll();
                QTest::keyClick(area, Qt::Key_Backspace);
                QVERIFY(area->document()->isEmpty());
            }
        }
        QCOMPARE(f.rec.PlayBB->isEnabled(), enabled);
        // Typing never enables STOP; only playback does.
        QVERIFY(!f.rec.StopBB->isEnabled());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
