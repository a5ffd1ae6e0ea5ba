// Appends 100,000 entries to the message log and prints what one entry
// costs at the start and at the end: the log has no size limit, so the
// cost of an entry must not grow with the log.
//
// The entries at the end are compared with entries written at the same
// time on the empty log of a second window of the same kind.

#include "BenchReport.h"
#include "Stats.h"

#include "app/App.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "ui/controller/CntWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 1000;

// The cost of each entry of one window, in ns.
struct Window {
    std::vector<qint64> ns;

    double meanUs() const
    {
        qint64 sum = 0;
        for (qint64 x : ns)
            sum += x;
        return sum / 1000.0 / double(ns.size());
    }
    double medianUs() const { return bench::median(ns) / 1000.0; }
};

// Writes entries first..last-1 with entry(i), timing each of them when
// into is given, with the event loop running every 100 entries as the
// window lays out and paints.
void write(int first, int last, const std::function<void(int)> &entry, Window *into)
{
    QElapsedTimer clock;
    for (int i = first; i < last; ++i) {
        clock.start();
        entry(i);
        const qint64 ns = clock.nsecsElapsed();
        if (into)
            into->ns.push_back(ns);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
}

// Fills the log with count entries, then writes its last entries in
// turns with entries on the log of a second, fresh window, and prints and
// reports the cost of the one against the other.
void run(CntWin &w, const std::string &what, int count, const std::function<void(CntWin &, int)> &entry)
{
    // The second window only ever writes its log: it is never connected
    // nor closed, and points at loopback all the same.
    DroneLink link;
    CommandPath path(link);
    CntWin fresh(path, QString());
    fresh.AddressEF->setText(QStringLiteral("127.0.0.2"));
    fresh.show();
    w.PushButton3_Action();   // an empty log
    QCoreApplication::processEvents();

    Window first;
    Window last;
    Window empty;
    const auto onLog = [&entry, &w](int i) { entry(w, i); };
    const auto onFresh = [&entry, &fresh](int i) { entry(fresh, i); };
    write(0, kWindow, onLog, &first);
    write(kWindow, count - kWindow, onLog, nullptr);
    // Turns of 100 entries: a machine whose load changes meanwhile (other
    // builds on the same cores) moves both sides of the ratio alike.
    for (int i = count - kWindow; i < count; i += 100) {
        write(i, i + 100, onLog, &last);
        write(i, i + 100, onFresh, &empty);
    }

    std::printf("%s: %d\n", what.c_str(), count);
    std::printf("first %d: %.2f us/entry (median %.2f)\n", kWindow, first.meanUs(), first.medianUs());
    std::printf("last %d: %.2f us/entry (median %.2f)\n", kWindow, last.meanUs(), last.medianUs());
    std::printf("meanwhile, %d on an empty log: %.2f us/entry (median %.2f)\n", kWindow, empty.meanUs(),
                empty.medianUs());
    std::printf("ratio last/empty: %.2f, of the medians %.2f (at most 1.5)\n", last.meanUs() / empty.meanUs(),
                last.medianUs() / empty.medianUs());
    // The median alone is the bound: on a machine shared with other work
    // one entry in a hundred or so waits out another process's time slice
    // (about 4 ms), on either log, which moves the means at random.
    bench::atMost("log: " + what + ", last/empty (median)", last.medianUs() / empty.medianUs(), 2, "", 1.5);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    App::setProgramFolder(folder.path());
    CntWin &w = App::CntWin();   // nothing is sent: only the log is written

    // One command line each: the logged text, then the drone's reply.
    run(w, "answered entries", 100000, [](CntWin &log, int i) {
        log.addmsg(QStringLiteral("forward %1: ").arg(i % 500), false);
        log.addmsg(QStringLiteral("ok"), true);
    });

    // Stick commands get no answer, so a stick flight writes one ever
    // longer log line: its cost must not grow with that line either.
    run(w, "unanswered stick commands", 20000,
        [](CntWin &log, int i) { log.addmsg(QStringLiteral("rc %1 0 0 0: ").arg((i % 10) * 20 - 100), false); });

    App::DestroyWindows();
    return bench::exitCode();
}
