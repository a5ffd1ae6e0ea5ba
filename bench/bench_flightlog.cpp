// The flight log and the Telemetry window over a one-hour flight at 10
// states a second (36,000 states).
//
// 1. Adding a state: each state goes to the flight log writer and to the
//    window, one call each, as the drone link hands them on; the time per
//    state in the last batches of the hour against the first (at most 1.5
//    times). The writer's timed writes run between batches, as the event
//    loop runs them between datagrams.
// 2. Redrawing the plots with the whole hour loaded: the curves refilled
//    for the stretch shown and the window painted, following the newest
//    two minutes and showing the whole hour (each under 16 ms, one frame
//    at 60 Hz).
// 3. For comparison: writing the rows of one flush interval under a
//    flood, and opening the hour's log.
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
constexpr int kBatch = 1000;
constexpr int kRun = 100;
constexpr int kBatchesCompared = 5;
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

// Feeds the hour; returns the ns per state of each batch, taken from the
// quickest of its runs of kRun states: another process may take the
// processor at any moment, and the quickest run shows the cost itself.
std::vector<double> feedHour(flightlog::Writer &writer, TelemetryWin &window)
{
    std::vector<double> perState;
    QElapsedTimer clock;
    for (int first = 0; first < kStates; first += kBatch) {
        const QList<telemetry::KeyTable> states = decoded(first, kBatch);
        std::vector<double> runs;
        for (int run = 0; run < kBatch; run += kRun) {
            clock.start();
            for (int i = run; i < run + kRun; ++i) {
                const qint64 at = kStartMs + (first + i) * kStatePeriodMs;
                writer.append(at, states[i]);
                window.addState(at, states[i]);
            }
            runs.push_back(double(clock.nsecsElapsed()) / kRun);
        }
        perState.push_back(*std::min_element(runs.begin(), runs.end()));
        // A batch is 100 s of flight: the writer's timer is due.
        QTest::qWait(flightlog::Writer::kFlushIntervalMs + 10);
    }
    return perState;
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

    QElapsedTimer clock;
    clock.start();
    TelemetryWin window;
    const double makeMs = clock.nsecsElapsed() / 1e6;
    window.resize(1000, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        bench::skip("telemetry plots: redraw", "the window was not shown");
        return bench::exitCode();
    }

    flightlog::Writer writer(folder.path());
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(kStartMs);
    writer.start(start);
    window.beginFlight(kStartMs);

    // 1. Adding a state, early and late in the hour.
    const std::vector<double> perState = feedHour(writer, window);
    const std::vector<double> early(perState.begin(), perState.begin() + kBatchesCompared);
    const std::vector<double> late(perState.end() - kBatchesCompared, perState.end());
    const double earlyUs = bench::median(early) / 1000, lateUs = bench::median(late) / 1000;
    std::printf("adding a state (writer + window): %.2f us early, %.2f us late in the hour\n",
                earlyUs, lateUs);
    bench::info("flight log: adding a state early (writer + window)", earlyUs, 2, "us");
    bench::info("flight log: adding a state late (writer + window)", lateUs, 2, "us");
    bench::atMost("flight log: adding a state, late / early", lateUs / earlyUs, 2, "", 1.5);

    // 2. Redrawing with the whole hour loaded.
    const double followMs = redrawMs(window);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("whole")), Qt::LeftButton);
    const double wholeMs = redrawMs(window);
    std::printf("redraw with an hour loaded: %.2f ms following, %.2f ms the whole hour\n",
                followMs, wholeMs);
    bench::below("telemetry plots: redraw, newest two minutes of an hour", followMs, 2, "ms", 16);
    bench::below("telemetry plots: redraw, the whole hour", wholeMs, 2, "ms", 16);
    bench::info("telemetry window: creating it", makeMs, 1, "ms");

    // 3. One flush interval of a flood of 10,000 states a second.
    writer.stop();
    const QList<telemetry::KeyTable> flood = decoded(0, 10000 * flightlog::Writer::kFlushIntervalMs / 1000);
    flightlog::Writer floodWriter(folder.path());
    floodWriter.start(start.addSecs(1));
    for (int i = 0; i < flood.size(); ++i)
        floodWriter.append(kStartMs + i, flood[i]);
    clock.start();
    floodWriter.stop();   // writes what waits, as a timed write does
    bench::info("flight log: writing one interval's rows under a flood", clock.nsecsElapsed() / 1e6,
                2, "ms");

    // Opening the hour's log.
    clock.start();
    if (!window.openLog(writer.path())) {
        std::printf("%s\n", qPrintable(window.message()));
        bench::reportText("flight log: opening the hour's log", "failed", "", "opens", false);
        return bench::exitCode();
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    std::printf("opening the hour's log: %.0f ms (%s)\n", openMs, qPrintable(window.message()));
    bench::info("flight log: opening the hour's log", openMs, 0, "ms");
    return bench::exitCode();
}
