// The Video window alone on the X server, for the glass-to-glass benchmark:
// placed at the screen's top left, receiving on the video port at once. It
// prints "picture X Y W H" (the picture's place on the screen) whenever
// that changes, and ends when its standard input closes. Not a benchmark
// of its own.

#include "ui/video/VideoView.h"
#include "ui/video/VideoWin.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    VideoWin window({folder.filePath(QStringLiteral("pictures")), folder.filePath(QStringLiteral("videos"))});
    window.move(0, 0);
    window.resize(960, 760);
    window.show();

    QRect told;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const QRect local = window.view()->pictureRect();
        if (local.isEmpty())
            return;
        const QRect shown(window.view()->mapToGlobal(local.topLeft()), local.size());
        if (shown == told)
            return;
        told = shown;
        std::printf("picture %d %d %d %d\n", shown.x(), shown.y(), shown.width(), shown.height());
        std::fflush(stdout);
    });
    report.start(50);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
