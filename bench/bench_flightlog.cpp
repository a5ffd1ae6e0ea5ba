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
//
// Sends nothing.

#include "BenchReport.h"
#include "DroneState.h"
#include "Stats.h"

#include "flightlog/Csv.h"
#include "flightlog/Writer.h"
#include "link/TelemetryDecoder.h"
#include "ui/telemetry/TelemetryWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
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

    // Opening the hour's log.
    clock.start();
    if (!window.openLog(late.writer.path())) {
        std::printf("%s\n", qPrintable(window.message()));
        bench::reportText("flight log: opening the hour's log", "failed", "", "opens", false);
        return bench::exitCode();
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    std::printf("opening the hour's log: %.0f ms (%s)\n", openMs, qPrintable(window.message()));
    bench::info("flight log: opening the hour's log", openMs, 0, "ms");
    return bench::exitCode();
}
