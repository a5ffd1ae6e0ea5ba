// Lays out and checks a 20,000-line flight plan (a long stick flight, as
// the recorder writes one) and shows how long that takes; the Flight Path
// window does it again after every change of the "Original" form.

#include "BenchReport.h"
#include "Stats.h"

#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 20000;
constexpr int kRuns = 15;
constexpr double kLayOutAndCheckMs = 100;

// "command", "takeoff", stick commands with waits of 2 to 5 ticks, "land".
QString stickFlight()
{
    QString text = QStringLiteral("command:WAIT30\r\ntakeoff:WAIT360\r\n");
    for (int k = 0; k < kLines - 3; ++k) {
        text += QStringLiteral("rc %1 %2 %3 %4:WAIT%5\r\n")
                    .arg(k * 7 % 201 - 100)
                    .arg(k * 13 % 201 - 100)
                    .arg(k * 3 % 101 - 50)
                    .arg(k % 61 - 30)
                    .arg(2 + k % 4);
    }
    return text + QStringLiteral("land\r\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString text = stickFlight();

    std::vector<double> layOutMs, checkMs, bothMs;
    QElapsedTimer timer;
    plan::CheckResult result;
    for (int run = 0; run < kRuns; ++run) {
        timer.start();
        const plan::FlightPath path = plan::layOut(text);
        const qint64 laidNs = timer.nsecsElapsed();
        result = plan::check(path);
        const qint64 allNs = timer.nsecsElapsed();
        layOutMs.push_back(laidNs / 1e6);
        checkMs.push_back((allNs - laidNs) / 1e6);
        bothMs.push_back(allNs / 1e6);
    }
    std::printf("lines: %d, problems: %d, %s\n", kLines, int(result.problems.size()),
                qPrintable(plan::summaryText(result.summary)));
    std::printf("median of %d runs: lay out %.1f ms, check %.1f ms\n", kRuns, bench::median(layOutMs),
                bench::median(checkMs));
    bench::info("plan: lay out 20000 lines", bench::median(layOutMs), 1, "ms");
    bench::info("plan: check 20000 lines", bench::median(checkMs), 1, "ms");
    bench::below("plan: lay out and check 20000 lines", bench::median(bothMs), 1, "ms", kLayOutAndCheckMs);
    return bench::exitCode();
}
