// A child for the program-life test: starts a copy of itself that sleeps,
// says the copy's process id on its standard output, and waits to be
// killed:
//
//   lifechild            the copy is tied to this program's life
//   lifechild --untied   the copy is not (shows that the test can tell)
//   lifechild --sleep    the copy: sleeps until killed
//
// Each ends by itself after a while, so a failed test leaves nothing
// running for long.

#include "common/Platform.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace {

constexpr unsigned long kLifeS = 60;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("--sleep")) {
        QThread::sleep(kLifeS);
        return 0;
    }
    if (args.size() > 2 || (!mode.isEmpty() && mode != QLatin1String("--untied"))) {
        std::fprintf(stderr, "usage: lifechild [--untied | --sleep]\n");
        return 2;
    }
    QProcess sleeper;
    if (mode.isEmpty())
        platform::bindToProgramLife(sleeper);
    sleeper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    if (!sleeper.waitForStarted()) {
        std::fprintf(stderr, "sleeper not started: %s\n", qPrintable(sleeper.errorString()));
        return 1;
    }
    std::printf("sleeper %lld\n", sleeper.processId());
    std::fflush(stdout);
    QThread::sleep(kLifeS);
    return 0;
}
