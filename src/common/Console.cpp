#include "common/Console.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace console {

namespace {

// Where the stop requests stand. Set where a request arrives (a signal
// handler, or Windows' console thread), read by a timer on the event loop:
// the only portable way from there into the program. A lock-free atomic is
// safe in a signal handler.
enum Stop : int {
    NotAsked,
    Asked,      // its answer is not complete: further requests belong to it
    Answered,   // a further request ends the program
};
std::atomic<int> gStop{NotAsked};
std::atomic<bool> gFinished{false};
constexpr int kPollMs = 50;
constexpr int kExitAskedAgain = 130;

// Main thread only.
QByteArray gHeldOut;      // written while a request was answered
bool gOutClosed = false;
bool gAnswerGoesOn = false;

void request()
{
    int was = NotAsked;
    if (gStop.compare_exchange_strong(was, Asked) || was == Asked)
        return;
    std::_Exit(kExitAskedAgain);   // asked again after the answer: the user means it
}

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD event)
{
    request();
    // Windows ends the program when this returns from a closing console,
    // logoff or shutdown (and at the latest about 5 s after asking): give
    // the event loop time to finish first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int waited = 0; !gFinished && waited < 4000; waited += kPollMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return TRUE;
}
#else
extern "C" void onSignal(int)
{
    request();
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Kept after the first delivery (a second hang-up must not take the
    // default action and end the program before its landing), and system
    // calls interrupted by it resume.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}
#endif

bool writeNow(const QByteArray &bytes)
{
    if (gOutClosed)
        return false;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (!std::ferror(stdout))
        return true;
    gOutClosed = true;
    const QByteArray notice = QCoreApplication::applicationName().toUtf8()
                              + ": standard output is closed (has the program reading it ended?): "
                                "going on without printing\n";
    // Standard error may be gone as well: then nothing is said.
    std::fwrite(notice.constData(), 1, size_t(notice.size()), stderr);
    std::fflush(stderr);
    return false;
}

} // namespace

bool stdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

void keepRunningWithoutOutput()
{
#ifndef Q_OS_WIN
    handle(SIGPIPE, SIG_IGN);
#endif
}

bool writeOut(const QByteArray &bytes)
{
    if (gStop.load() == Asked) {
        gHeldOut += bytes;
        return !gOutClosed;
    }
    return writeNow(bytes);
}

void onStopRequest(QCoreApplication &app, std::function<void()> onStop)
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    handle(SIGINT, onSignal);
    handle(SIGTERM, onSignal);
    handle(SIGHUP, onSignal);   // the terminal closed
#endif
    auto *watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [watch, onStop = std::move(onStop)] {
        if (gStop.load() != Asked)
            return;
        watch->stop();
        onStop();
        if (!gAnswerGoesOn)
            stopAnswered();
    });
    watch->start(kPollMs);
}

void answerGoesOn()
{
    gAnswerGoesOn = true;
}

void stopAnswered()
{
    // Only a request that was asked is answered: the program's own landing
    // (flitbench-play --stop-on-error) leaves the user's first request a
    // first one.
    int asked = Asked;
    if (!gStop.compare_exchange_strong(asked, Answered))
        return;
    if (!gHeldOut.isEmpty())
        writeNow(std::exchange(gHeldOut, {}));
}

void finished()
{
    if (!gHeldOut.isEmpty())
        writeNow(std::exchange(gHeldOut, {}));
    gFinished = true;
}

} // namespace console
