// Start-up of the built program as a user starts it, under the X server
// that scripts/bench.sh starts in its private network namespace: the time
// from starting it until both windows are on the screen, and its resident
// memory once started. Median of five runs.
//
// Each run is ended with a kill, never by closing the controller window:
// closing sends "land" to the address field, which still holds the
// drone's own address in a freshly started program.

#include "BenchReport.h"
#include "Proc.h"
#include "Stats.h"
#include "XSession.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kTimeoutMs = 20000;
// Resident memory is read this long after both windows are shown, once
// the first paint and the fonts it needed have settled.
constexpr int kSettleMs = 1000;

// Measured: 160 to 320 ms and 38 MB on two cores shared with other
// builds. A start-up that waits for anything (a name lookup, a time-out)
// or loads far more than it shows breaks these.
constexpr double kStartMs = 2000;
constexpr double kResidentMb = 100;

struct Run {
    double startMs = -1;
    double residentMb = -1;
};

Run startOnce()
{
    Run run;
    QProcess program;
    program.setProcessEnvironment(xsession::environment());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(FLITBENCH_BINARY), {});
    if (!program.waitForStarted(5000)) {
        std::printf("the program did not start: %s\n", qPrintable(program.errorString()));
        return run;
    }
    bool controller = false;
    bool recorder = false;
    // Polled as fast as the X server's window tree can be read; waiting
    // on the program between two reads also notices it ending early.
    while (clock.elapsed() < kTimeoutMs) {
        controller = controller || xsession::findWindow(QStringLiteral("Flitbench")).found;
        recorder = recorder || xsession::findWindow(QStringLiteral("Record & Play")).found;
        if (controller && recorder) {
            run.startMs = clock.nsecsElapsed() / 1e6;
            break;
        }
        if (program.waitForFinished(5)) {
            std::printf("the program ended during start-up (exit %d)\n", program.exitCode());
            return run;
        }
    }
    if (run.startMs >= 0) {
        QThread::msleep(kSettleMs);
        const qint64 kib = proc::statusKiB(program.processId(), "VmRSS:");
        run.residentMb = kib < 0 ? -1 : kib / 1024.0;
    } else {
        std::printf("windows not shown within %d ms (controller %d, Record & Play %d)\n", kTimeoutMs,
                    int(controller), int(recorder));
    }
    // A kill sends the drone nothing.
    program.kill();
    program.waitForFinished(5000);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    if (xsession::display().isEmpty()) {
        const char *why = "needs the X server that scripts/bench.sh starts in its private network namespace";
        std::printf("skipped: %s\n", why);
        bench::skip("start-up: both windows shown, median", why);
        bench::skip("start-up: resident memory, median", why);
        return bench::exitCode();
    }
    // This process stays connected to the X server throughout, as the
    // other programs of a desktop are: an X server whose last client
    // leaves resets itself, and each poll below would then make the next
    // client (the program under test among them) wait for a whole reset.
    qputenv("DISPLAY", xsession::display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    std::vector<double> startMs;
    std::vector<double> residentMb;
    for (int k = 0; k < kRuns; ++k) {
        const Run run = startOnce();
        if (run.startMs < 0 || run.residentMb < 0) {
            bench::reportText("start-up: both windows shown", "never", "", "shown", false);
            return bench::exitCode();
        }
        std::printf("run %d: both windows shown after %.0f ms, resident %.1f MB\n", k + 1, run.startMs,
                    run.residentMb);
        startMs.push_back(run.startMs);
        residentMb.push_back(run.residentMb);
    }
    bench::atMost("start-up: both windows shown, median", bench::median(startMs), 0, "ms", kStartMs);
    bench::atMost("start-up: resident memory, median", bench::median(residentMb), 1, "MB", kResidentMb);
    return bench::exitCode();
}
