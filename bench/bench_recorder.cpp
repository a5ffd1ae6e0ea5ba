// Records one long stick flight into six real text areas and shows whether
// the cost of a hand-off grows with the length of the recorded texts; then
// records it again with the Flight Path window following the "Original"
// form, whose redraws must not change those figures.
//
// Each hand-off is timed together with the event processing that follows
// it (repaint and scrolling of the visible area, the window's redraws), as
// in the program, where the event loop runs between two commands.

#include "BenchReport.h"
#include "Stats.h"

#include "record/Recorder.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/recplay/TextAreaForms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Numbering 20,000 lines of five forms took 0.3 to 0.5 s on a loaded
// machine; a numbering that grew faster than the text would break this.
constexpr double kRenumberMs = 1000;

double medianUs(const std::vector<qint64> &ns)
{
    return bench::median(ns) / 1e3;
}

double meanUs(const std::vector<qint64> &ns)
{
    qint64 sum = 0;
    for (qint64 x : ns)
        sum += x;
    return sum / 1e3 / double(ns.size());
}

// One recording of the long stick flight; with idle, stick commands go on
// after the landing too. Figures are named after the run.
void recordFlight(const std::string &name, bool withFlightPath, bool idle)
{
    // Six areas on six tabs, as in the Record & Play window.
    QTabWidget tabs;
    tabs.resize(400, 400);
    std::array<QPlainTextEdit *, record::kFormCount> areas{};
    const char *captions[] = {"Original", "MJ", "SR", "QB", "SR Q", "QB Q"};
    for (int i = 0; i < record::kFormCount; ++i) {
        areas[i] = new QPlainTextEdit;
        tabs.addTab(areas[i], QString::fromLatin1(captions[i]));
    }
    tabs.show();
    std::unique_ptr<FlightPathWin> flightPath;
    if (withFlightPath) {
        flightPath = std::make_unique<FlightPathWin>(*areas[0]);
        flightPath->resize(900, 640);
        flightPath->show();
    }
    QCoreApplication::processEvents();

    record::TextAreaForms forms(areas);
    qint64 now = 1000;
    record::Recorder rec(forms, [&now] { return now; });

    constexpr int kCommands = 20000;
    constexpr int kWindow = 1000;
    rec.CreateIJList(QStringLiteral("takeoff"), QString());
    QCoreApplication::processEvents();

    // Hands `count` stick commands to the recorder, timing the first and
    // the last kWindow hand-offs (ns), with the event loop run after each.
    QElapsedTimer timer;
    std::vector<qint64> first;
    std::vector<qint64> last;
    const auto handOff = [&](int count, const std::function<QString(int)> &stick) {
        first.clear();
        last.clear();
        for (int k = 0; k < count; ++k) {
            const QString command = stick(k);
            timer.start();
            rec.CreateIJList(command, QString());
            QCoreApplication::processEvents();
            const qint64 ns = timer.nsecsElapsed();
            if (k < kWindow)
                first.push_back(ns);
            else if (k >= count - kWindow)
                last.push_back(ns);
        }
    };
    handOff(kCommands, [&now](int k) {
        now += 2 + k % 4;
        return QStringLiteral("rc %1 %2 %3 %4")
            .arg(k * 7 % 201 - 100)
            .arg(k * 13 % 201 - 100)
            .arg(k * 3 % 101 - 50)
            .arg(k % 61 - 30);
    });

    now += 30;
    timer.start();
    rec.CreateIJList(QStringLiteral("land"), QString());
    QCoreApplication::processEvents();
    const qint64 landNs = timer.nsecsElapsed();

    const double firstUs = meanUs(first);
    const double lastUs = meanUs(last);
    std::printf("%s: commands: %d, lines in form 0: %d\n", name.c_str(), kCommands,
                areas[0]->document()->blockCount());
    if (flightPath)
        std::printf("%s: steps drawn at the end: %d\n", name.c_str(), int(flightPath->path().steps.size()));
    std::printf("first %d: %.1f us/hand-off\n", kWindow, firstUs);
    std::printf("last %d: %.1f us/hand-off\n", kWindow, lastUs);
    std::printf("ratio last/first: %.2f\n", lastUs / firstUs);
    bench::atMost(name + ": hand-off mean, last/first", lastUs / firstUs, 2, "", 2.0);
    // Medians are not moved by the odd hand-off that another process
    // delayed; they tell noise from growth when the means disagree.
    const double firstMedian = medianUs(first);
    const double lastMedian = medianUs(last);
    std::printf("medians first/last: %.1f / %.1f us, ratio %.2f\n", firstMedian, lastMedian,
                lastMedian / firstMedian);
    bench::atMost(name + ": hand-off median, last/first", lastMedian / firstMedian, 2, "", 2.0);
    std::printf("final renumbering: %.1f ms\n", landNs / 1e6);
    bench::atMost(name + ": renumbering 20000 lines at landing", landNs / 1e6, 1, "ms", kRenumberMs);
    if (!idle)
        return;

    // After the landing no recording runs: stick commands then continue
    // the last line of the forms, which must not make each one dearer.
    constexpr int kIdle = 10000;
    handOff(kIdle, [](int k) { return QStringLiteral("rc %1 0 0 0").arg(k * 7 % 201 - 100); });
    std::printf("idle stick commands: %d\n", kIdle);
    std::printf("first %d: %.1f us/hand-off\n", kWindow, meanUs(first));
    std::printf("last %d: %.1f us/hand-off\n", kWindow, meanUs(last));
    std::printf("ratio last/first: %.2f\n", meanUs(last) / meanUs(first));
    bench::atMost(name + ": idle stick hand-off mean, last/first", meanUs(last) / meanUs(first), 2, "", 2.0);
    bench::atMost(name + ": idle stick hand-off median, last/first", medianUs(last) / medianUs(first), 2, "",
                  2.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    recordFlight("recorder", false, true);
    recordFlight("recorder, Flight Path window open", true, false);
    return bench::exitCode();
}
