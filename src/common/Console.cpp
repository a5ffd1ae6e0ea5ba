#include "common/Console.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace console {

namespace {

// Set where the request arrives (a signal handler, or Windows' console
// thread), read by a timer on the event loop: the only portable way from
// there into the program.
std::atomic<int> gRequests{0};
std::atomic<bool> gFinished{false};
constexpr int kPollMs = 50;

void request()
{
    if (gRequests.fetch_add(1) >= 1)
        std::_Exit(130);   // asked twice: the user means it
}

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleEvent(DWORD event)
{
    request();
    // Windows ends the program when this returns from a closing console,
    // logoff or shutdown: give the event loop time to finish first.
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
#endif

} // namespace

bool stdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

void onStopRequest(QCoreApplication &app, std::function<void()> onStop)
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);   // the terminal closed
#endif
    auto *watch = new QTimer(&app);
    QObject::connect(watch, &QTimer::timeout, &app, [watch, onStop = std::move(onStop)] {
        if (gRequests.load() == 0)
            return;
        watch->stop();
        onStop();
    });
    watch->start(kPollMs);
}

void finished()
{
    gFinished = true;
}

} // namespace console
