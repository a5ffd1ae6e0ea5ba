// Appends 100,000 entries to the message log and prints what one entry
// costs at the start and at the end: the log has no size limit, so the
// cost of an entry must not grow with the log.

#include "app/App.h"
#include "ui/CntWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    App::setProgramFolder(folder.path());
    CntWin &w = App::CntWin();   // nothing is sent: only the log is written

    constexpr int kEntries = 100000;
    constexpr int kWindow = 1000;
    qint64 first = 0;
    qint64 last = 0;
    QElapsedTimer clock;
    for (int i = 0; i < kEntries; ++i) {
        const bool measured = i < kWindow || i >= kEntries - kWindow;
        if (measured)
            clock.start();
        // One command line: the logged text, then the drone's reply.
        w.addmsg(QStringLiteral("forward %1: ").arg(i % 500), false);
        w.addmsg(QStringLiteral("ok"), true);
        if (measured) {
            const qint64 ns = clock.nsecsElapsed();
            (i < kWindow ? first : last) += ns;
        }
        if (i % 100 == 0)
            QCoreApplication::processEvents();   // let the window lay out and paint
    }
    const double firstUs = first / 1000.0 / kWindow;
    const double lastUs = last / 1000.0 / kWindow;
    std::printf("log entries: %d\n", kEntries);
    std::printf("first %d: %.2f us/entry\n", kWindow, firstUs);
    std::printf("last %d: %.2f us/entry\n", kWindow, lastUs);
    std::printf("ratio last/first: %.2f (at most 1.5)\n", lastUs / firstUs);

    // Stick commands get no answer, so a stick flight writes one ever
    // longer log line: its cost must not grow with that line either.
    constexpr int kSticks = 20000;
    w.PushButton3_Action();
    first = last = 0;
    for (int i = 0; i < kSticks; ++i) {
        const bool measured = i < kWindow || i >= kSticks - kWindow;
        if (measured)
            clock.start();
        w.addmsg(QStringLiteral("rc %1 0 0 0: ").arg((i % 10) * 20 - 100), false);
        if (measured) {
            const qint64 ns = clock.nsecsElapsed();
            (i < kWindow ? first : last) += ns;
        }
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    const double stickFirstUs = first / 1000.0 / kWindow;
    const double stickLastUs = last / 1000.0 / kWindow;
    std::printf("unanswered stick commands: %d\n", kSticks);
    std::printf("first %d: %.2f us/entry\n", kWindow, stickFirstUs);
    std::printf("last %d: %.2f us/entry\n", kWindow, stickLastUs);
    std::printf("ratio last/first: %.2f (at most 1.5)\n", stickLastUs / stickFirstUs);
    App::DestroyWindows();
    return 0;
}
