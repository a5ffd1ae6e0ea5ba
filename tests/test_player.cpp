// The player without any window: what it sends when, on a clock moved by
// hand; the lateness it reports; pause, resume, stop and the time scale.

#include "record/Player.h"

#include <QSignalSpy>
#include <QTest>

using record::Player;

namespace {

const QString kFlight = QStringLiteral(
    "command:WAIT30\r\n\r\ntakeoff:WAIT180\r\nforward 50:WAIT120\r\nland\r\n");

// The playback clock, moved by hand while installed.
struct ManualClock {
    qint64 now = 5000;
    ManualClock() { record::setPlayClock([this] { return now; }); }
    ~ManualClock() { record::setPlayClock({}); }
};

struct Flight {
    ManualClock clock;
    QStringList sent;
    Player player{[this](const QString &c) { sent << c; }};
    // Moves the clock to `at` ms after PLAY and lets the timer fire.
    void at(qint64 ms, qint64 start)
    {
        clock.now = start + ms;
        player.tick();
    }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT
private slots:
    void sendsEachCommandAtItsDueTime()
    {
        Flight f;
        const qint64 start = f.clock.now;
        QSignalSpy sent(&f.player, &Player::sent);
        QSignalSpy finished(&f.player, &Player::finished);
        QVERIFY(f.player.play(kFlight));
        QCOMPARE(f.sent, QStringList{"command"});
        // Line numbers count the empty line, which plays nothing.
        QList<int> lines;
        for (const record::PlayLine &l : f.player.schedule())
            lines << l.line;
        QCOMPARE(lines, (QList<int>{1, 3, 4, 5}));
        // A tick is 1/60 s: 30 ticks are half a second.
        QCOMPARE(f.player.dueMs(3), 500 + 3000 + 2000);

        f.at(499, start);                     // not yet due
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.player.timer().interval(), 1);
        f.at(502, start);                     // 2 ms late
        f.at(500 + 3000, start);
        f.at(500 + 3000 + 2000 + 7, start);   // 7 ms late
        QCOMPARE(f.sent, (QStringList{"command", "takeoff", "forward 50", "land"}));
        QList<double> lateness;
        for (const QList<QVariant> &args : sent)
            lateness << args.at(2).toDouble();
        QCOMPARE(lateness, (QList<double>{0, 2, 0, 7}));
        QVERIFY(finished.isEmpty());
        f.at(500 + 3000 + 2000 + 8, start);   // land's wait is 0: done
        QCOMPARE(finished.count(), 1);
        QVERIFY(!f.player.isPlaying());
        QVERIFY(!f.player.timer().isActive());
    }

    void nothingToPlay()
    {
        Flight f;
        QSignalSpy started(&f.player, &Player::started);
        QVERIFY(!f.player.play(QStringLiteral("\r\n\r\n")));
        QVERIFY(f.sent.isEmpty());
        QVERIFY(started.isEmpty());
        QVERIFY(!f.player.isPlaying());
    }

    void pauseKeepsWhatIsLeftOfTheWait()
    {
        Flight f;
        const qint64 start = f.clock.now;
        QVERIFY(f.player.play(kFlight));
        f.at(200, start);
        f.player.pause();
        QVERIFY(f.player.isPaused());
        f.at(5000, start);   // a timer event on its way sends nothing
        QCOMPARE(f.sent, QStringList{"command"});
        f.player.resume();
        QCOMPARE(f.player.timer().interval(), 300);
        f.at(5299, start);
        QCOMPARE(f.sent.size(), 1);
        f.at(5300, start);
        QCOMPARE(f.sent, (QStringList{"command", "takeoff"}));
    }

    void stopSendsNothingMore()
    {
        Flight f;
        const qint64 start = f.clock.now;
        QSignalSpy stopped(&f.player, &Player::stopped);
        QVERIFY(f.player.play(kFlight));
        f.player.stop();
        QCOMPARE(stopped.count(), 1);
        f.at(100000, start);
        QCOMPARE(f.sent, QStringList{"command"});
        QVERIFY(f.player.remainingCommands().isEmpty());
        f.player.stop();
        QCOMPARE(stopped.count(), 1);
    }

    void timeScaleShortensEveryWait()
    {
        Flight f;
        const qint64 start = f.clock.now;
        f.player.setTimeScale(0.1);
        QVERIFY(f.player.play(kFlight));
        QCOMPARE(f.player.timer().interval(), 50);
        f.at(50, start);
        f.at(50 + 300, start);
        QCOMPARE(f.sent, (QStringList{"command", "takeoff", "forward 50"}));
        QCOMPARE(f.player.dueMs(3), 50 + 300 + 200);
    }

    // Waits of a fraction of a ms each add up exactly: 1 tick is 16.67 ms,
    // so the 61st line of a plan of 1-tick lines is due at 1 s, not 60 x
    // 16 ms (0.96 s) or 60 x 17 ms (1.02 s).
    void ticksAddUpExactly()
    {
        Flight f;
        const qint64 start = f.clock.now;
        QString plan;
        for (int i = 0; i < 61; ++i)
            plan += QStringLiteral("cw 1:WAIT1\r\n");
        QVERIFY(f.player.play(plan));
        QCOMPARE(f.player.dueMs(60), 1000);
        QCOMPARE(f.player.dueMs(1), 17);   // 16.67 ms: never early
        for (qint64 ms = 1; ms < 1000; ++ms)
            f.at(ms, start);
        QCOMPARE(f.sent.size(), 60);
        f.at(1000, start);
        QCOMPARE(f.sent.size(), 61);
    }

    // The real timer, no hand on the clock: a short plan plays to its end.
    void realTimerPlaysToTheEnd()
    {
        QStringList sent;
        Player player([&](const QString &c) { sent << c; });
        QSignalSpy finished(&player, &Player::finished);
        QVERIFY(player.play(QStringLiteral("command:WAIT1\r\ntakeoff:WAIT2\r\nland\r\n")));
        QVERIFY(finished.wait(5000));
        QCOMPARE(sent, (QStringList{"command", "takeoff", "land"}));
    }
};

QTEST_MAIN(TestPlayer)
#include "test_player.moc"
