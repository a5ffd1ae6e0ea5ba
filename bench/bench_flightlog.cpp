// The flight log and the Telemetry window over a one-hour flight at 10
// states a second (36,000 states).
//
// 1. Adding a state: each state goes to the flight log writer and to the
//    window, one call each, as the drone link hands them on. A flight that
//    has just begun and one that has flown the hour take runs of states
//    in turn, so that whatever else the machine does falls on both alike;
//    the time per state late in the hour against early (at most 1.5
//    times). The writers' timed writes run between runs, as the event
//    loop runs them between datagrams.
// 2. Redrawing the plots with the whole hour loaded: the curves refilled
//    for the stretch shown and the window painted, following the newest
//    two minutes and showing the whole hour (each under 16 ms, one frame
//    at 60 Hz).
// 3. For comparison: creating the first window, writing the rows of one
//    flush interval under a flood, and opening the hour's log.
// 4. Opening a log of 64 MiB, the largest that opens (some nine hours),
//    in the middle of a flight: the window's thread goes on adding the
//    flight's states, a precise timer ticks every kTickMs as the windows'
//    pacing does, and a playback plays a command every tick of 1/60 s. The
//    largest lateness of the timer and of the playback while the log is
//    read and shown (twice, the second replacing the first), against the
//    same for as long without opening anything (the playback under 50 ms,
//    three frames at 60 Hz); the most processor time the window's thread
//    spent between two ticks (its own work, which a busy machine does not
//    lengthen), opening against not (at most twice); and the time the
//    reading takes.
//
// Sends nothing.

#include "BenchReport.h"
#include "DroneState.h"
#include "Stats.h"

#include "flightlog/Csv.h"
#include "flightlog/Writer.h"
#include "link/TelemetryDecoder.h"
#include "record/Player.h"
#include "ui/telemetry/TelemetryWin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kStates = 36000;
constexpr int kRun = 100;
constexpr int kRounds = 10;
constexpr qint64 kStatePeriodMs = 100;
constexpr qint64 kStartMs = 1'800'000'000'000;

QList<telemetry::KeyTable> decoded(int first, int count)
{
    QList<telemetry::KeyTable> states;
    states.reserve(count);
    for (int n = first; n < first + count; ++n)
        states << telemetry::keyTable(QString::fromUtf8(bench::droneState(n)));
    return states;
}

// One flight as the link feeds it: its log writer and its window.
struct Flight {
    flightlog::Writer writer;
    TelemetryWin window;
    int fed = 0;

    Flight(const QString &folder, qint64 startMs) : writer(folder)
    {
        writer.start(QDateTime::fromMSecsSinceEpoch(startMs));
        window.beginFlight(kStartMs);
    }
    // Feeds the next `count` states; returns the ns per state.
    double feed(const QList<telemetry::KeyTable> &pool, int count)
    {
        QElapsedTimer clock;
        clock.start();
        for (const int end = fed + count; fed < end; ++fed) {
            const qint64 at = kStartMs + fed * kStatePeriodMs;
            const telemetry::KeyTable &state = pool[fed % pool.size()];
            writer.append(at, state);
            window.addState(at, state);
        }
        return double(clock.nsecsElapsed()) / count;
    }
};

// The pacing the windows keep: a precise timer's tick, and the playback's
// step of one tick of 1/60 s.
constexpr int kTickMs = 10;
constexpr int kPlaySteps = 3000;
// The pacing runs this long before the log is opened.
constexpr int kActAfterMs = 300;
// A playback command this late is a pause a pilot notices: three frames
// at 60 Hz.
constexpr double kVisiblePauseMs = 50;

// Writes a log of states at 10 a second until it holds `bytes` at least;
// false when it cannot be written.
bool writeLargeLog(const QString &path, qint64 bytes, const QList<telemetry::KeyTable> &pool)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = flightlog::headerRow();
    qint64 written = 0;
    for (int n = 0; written + chunk.size() < bytes; ++n) {
        flightlog::appendRow(chunk, n * kStatePeriodMs, pool[n % pool.size()]);
        if (chunk.size() > (1 << 20)) {
            written += file.write(chunk);
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size();
}

struct Lateness {
    double timerMs = 0;   // the largest of the precise timer
    double playMs = 0;    // the largest of the playback's commands
    // The most processor time this thread spent between two ticks: its own
    // work, which other programs on a busy machine do not lengthen; -1
    // where it cannot be measured.
    double busyMs = -1;
};

// This thread's processor time in ns; -1 where it cannot be read.
qint64 threadCpuNs()
{
#if defined(Q_OS_UNIX)
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
    return -1;
}

// Runs the event loop until `done()` or limitMs pass, the flight going on
// meanwhile: a state to the writer and the window every 100 ms, the timer
// ticking, a playback playing; `act` runs once all of them are under way.
// What each was late at most.
Lateness keepFlying(Flight &flight, const QList<telemetry::KeyTable> &pool,
                    const std::function<void()> &act, const std::function<bool()> &done,
                    int limitMs)
{
    Lateness late;
    QString plan;
    for (int k = 0; k < kPlaySteps; ++k)
        plan += QStringLiteral("forward 20:WAIT1\r\n");
    record::Player player([](const QString &) {});
    QObject::connect(&player, &record::Player::sent, [&late](int, const QString &, double ms) {
        late.playMs = std::max(late.playMs, ms);
    });
    QElapsedTimer clock;
    qint64 lastNs = -1;
    qint64 lastCpuNs = -1;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (lastNs >= 0)
            late.timerMs = std::max(late.timerMs, (now - lastNs) / 1e6 - kTickMs);
        if (lastCpuNs >= 0 && cpu >= 0)
            late.busyMs = std::max(late.busyMs, (cpu - lastCpuNs) / 1e6);
        lastNs = now;
        lastCpuNs = cpu;
    });
    QTimer states;
    states.setInterval(int(kStatePeriodMs));
    QObject::connect(&states, &QTimer::timeout, [&] { flight.feed(pool, 1); });
    clock.start();
    tick.start();
    states.start();
    player.play(plan);
    QTimer::singleShot(kActAfterMs, act);
    const QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    player.stop();
    return late;
}

double redrawMs(TelemetryWin &window)
{
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < 30; ++i) {
        clock.start();
        window.refresh();
        // The charts lay out when the event loop asks; painting needs it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPixmap frame = window.grab();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (frame.isNull())
            return -1;
    }
    return bench::median(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;

    // The first window of a run: what the first Connect adds, once.
    QElapsedTimer clock;
    double makeMs = 0;
    {
        clock.start();
        TelemetryWin first;
        makeMs = clock.nsecsElapsed() / 1e6;
    }

    const QList<telemetry::KeyTable> pool = decoded(0, 1000);

    // 1. Adding a state, early and late in the hour, in turns.
    Flight early(folder.path(), kStartMs);
    Flight late(folder.path(), kStartMs);
    while (late.fed < kStates - kRounds * kRun) {
        late.feed(pool, 1000);
        QCoreApplication::processEvents();
    }
    std::vector<double> earlyNs, lateNs;
    for (int round = 0; round < kRounds; ++round) {
        earlyNs.push_back(early.feed(pool, kRun));
        lateNs.push_back(late.feed(pool, kRun));
        QTest::qWait(flightlog::Writer::kFlushIntervalMs / 5);
    }
    const double earlyUs = bench::median(earlyNs) / 1000, lateUs = bench::median(lateNs) / 1000;
    std::printf("adding a state (writer + window): %.2f us early, %.2f us late in the hour\n",
                earlyUs, lateUs);
    bench::info("flight log: adding a state early (writer + window)", earlyUs, 2, "us");
    bench::info("flight log: adding a state late (writer + window)", lateUs, 2, "us");
    bench::atMost("flight log: adding a state, late / early", lateUs / earlyUs, 2, "", 1.5);

    TelemetryWin &window = late.window;
    window.resize(1000, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        bench::skip("telemetry plots: redraw", "the window was not shown");
        return bench::exitCode();
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kStartMs);

    // 2. Redrawing with the whole hour loaded.
    const double followMs = redrawMs(window);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("whole")), Qt::LeftButton);
    const double wholeMs = redrawMs(window);
    std::printf("redraw with an hour loaded: %.2f ms following, %.2f ms the whole hour\n",
                followMs, wholeMs);
    bench::below("telemetry plots: redraw, newest two minutes of an hour", followMs, 2, "ms", 16);
    bench::below("telemetry plots: redraw, the whole hour", wholeMs, 2, "ms", 16);
    bench::info("telemetry window: creating the first one", makeMs, 1, "ms");

    // 3. One flush interval of a flood of 10,000 states a second.
    late.writer.stop();
    const QList<telemetry::KeyTable> flood = decoded(0, 10000 * flightlog::Writer::kFlushIntervalMs / 1000);
    flightlog::Writer floodWriter(folder.path());
    floodWriter.start(start.addSecs(2));
    for (int i = 0; i < flood.size(); ++i)
        floodWriter.append(kStartMs + i, flood[i]);
    clock.start();
    floodWriter.stop();   // writes what waits, as a timed write does
    bench::info("flight log: writing one interval's rows under a flood", clock.nsecsElapsed() / 1e6,
                2, "ms");

    // Opening the hour's log, on the worker.
    QSignalSpy opened(&window, &TelemetryWin::openFinished);
    clock.start();
    window.openLog(late.writer.path());
    if (!opened.wait(60000) || !opened.first().first().toBool()) {
        std::printf("%s\n", qPrintable(window.message()));
        bench::reportText("flight log: opening the hour's log", "failed", "", "opens", false);
        return bench::exitCode();
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    std::printf("opening the hour's log: %.0f ms (%s)\n", openMs, qPrintable(window.message()));
    bench::info("flight log: opening the hour's log", openMs, 0, "ms");

    // 4. A log of 64 MiB opened mid-flight, twice.
    window.findChild<QPushButton *>(QStringLiteral("live"))->click();
    late.writer.start(start.addSecs(3));
    const QString large = folder.filePath(QStringLiteral("large.csv"));
    if (!writeLargeLog(large, flightlog::kMaxLogFileSize - 64 * 1024, pool)) {
        bench::skip("flight log: a 64 MiB log opened mid-flight", "the log could not be written");
        return bench::exitCode();
    }
    const auto openLarge = [&](double *readMs) {
        opened.clear();
        const Lateness during = keepFlying(
            late, pool,
            [&] {
                clock.start();
                window.openLog(large);
            },
            [&] { return !opened.isEmpty(); }, 120000);
        *readMs = clock.nsecsElapsed() / 1e6;
        return during;
    };
    double firstMs = 0, secondMs = 0;
    const Lateness first = openLarge(&firstMs);
    const bool shown = !opened.isEmpty() && opened.first().first().toBool();
    const Lateness second = openLarge(&secondMs);
    if (!shown || opened.isEmpty() || !opened.first().first().toBool()) {
        std::printf("%s\n", qPrintable(window.message()));
        bench::reportText("flight log: a 64 MiB log opened mid-flight", "failed", "", "opens", false);
        return bench::exitCode();
    }
    window.findChild<QPushButton *>(QStringLiteral("live"))->click();
    QElapsedTimer calm;
    calm.start();
    const Lateness without = keepFlying(
        late, pool, [] {}, [&] { return calm.elapsed() > kActAfterMs + std::max(firstMs, secondMs); },
        120000);
    const double timerMs = std::max(first.timerMs, second.timerMs);
    const double playMs = std::max(first.playMs, second.playMs);
    const double busyMs = std::max(first.busyMs, second.busyMs);
    std::printf("a 64 MiB log opened mid-flight: read in %.0f ms and %.0f ms (%s); largest lateness "
                "%.1f ms of a %d ms timer, %.1f ms of the playback, %.1f ms of work between two "
                "ticks; without opening %.1f ms, %.1f ms and %.1f ms\n",
                firstMs, secondMs, qPrintable(window.message()), timerMs, kTickMs, playMs, busyMs,
                without.timerMs, without.playMs, without.busyMs);
    bench::info("flight log: reading a 64 MiB log on the worker", std::max(firstMs, secondMs), 0, "ms");
    bench::below("a 64 MiB log opened mid-flight: largest lateness of the playback", playMs, 1, "ms",
                 kVisiblePauseMs);
    bench::info("a 64 MiB log opened mid-flight: largest lateness of a precise timer", timerMs, 1, "ms");
    bench::info("mid-flight without opening: largest lateness of the playback", without.playMs, 1,
                "ms");
    bench::info("mid-flight without opening: largest lateness of a precise timer", without.timerMs,
                1, "ms");
    if (busyMs >= 0 && without.busyMs > 0) {
        bench::info("a 64 MiB log opened mid-flight: most work of the windows' thread between two ticks",
                    busyMs, 1, "ms");
        bench::info("mid-flight without opening: most work of the windows' thread between two ticks",
                    without.busyMs, 1, "ms");
        bench::atMost("most work of the windows' thread between two ticks, opening a 64 MiB log / not",
                      busyMs / without.busyMs, 2, "", 2.0);
    } else {
        bench::skip("most work of the windows' thread between two ticks, opening a 64 MiB log / not",
                    "no clock of a thread's processor time here");
    }
    return bench::exitCode();
}
