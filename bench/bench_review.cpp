// The Flight Review window on a ten-minute flight with video (a state
// every 100 ms, a command every 4 s, 18,000 pictures at 30 a second with
// a key picture every second): the time to open the flight, and scrubbing
// across it. Each cursor move is a drag on the timeline, as the user
// makes it; its time runs from the move to the paint of the window's
// picture that shows the moment it points at. Most moves go forward a few
// seconds, as a drag does; some jump back and far. Median and largest.
//
//     bench_review [FOLDER]   keeps the flight's files in FOLDER, to look at

#include "BenchReport.h"
#include "ReviewFlight.h"
#include "Stats.h"
#include "VideoStream.h"

#include "review/FlightReview.h"
#include "ui/review/ReviewWin.h"
#include "ui/review/TimelineBar.h"
#include "ui/video/VideoView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr double kFlightS = 610;
constexpr int kPictures = 600 * 30;
constexpr int kOpenings = 3;
constexpr int kForwardMoves = 150;
constexpr int kJumps = 50;
constexpr int kPatienceMs = 60000;
// Bounds: the picture follows the cursor within 100 ms (median); no move
// waits longer than a few pictures' decoding more; opening reads the
// whole recording once.
constexpr double kPictureMedianMs = 100;
constexpr double kPictureLargestMs = 250;
constexpr double kOpenMs = 1500;

// Notes the moment the picture wanted is painted.
class PaintWatch : public QObject {
public:
    PaintWatch(ReviewWin &win) : mWin(win) { win.videoView()->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            const review::PictureAt wanted = mWin.wantedPicture();
            const review::PictureAt shown = mWin.shownPicture();
            if (wanted.recording >= 0 && shown.recording == wanted.recording && shown.picture == wanted.picture)
                painted = true;
        }
        return false;
    }

private:
    ReviewWin &mWin;
};

void drag(TimelineBar *bar, Qt::MouseButtons buttons, QEvent::Type type, double t)
{
    const QPointF at(bar->xOf(t), bar->videoBand().center().y());
    QMouseEvent event(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!videostream::toolsFound()) {
        bench::skip("review: picture after a cursor move", "ffmpeg is not installed");
        return bench::exitCode();
    }
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temporary.path();
    reviewflight::Shape shape;
    shape.folder = folder;
    shape.lengthS = kFlightS;
    shape.videoStartS = 5;
    shape.pictures = kPictures;
    QElapsedTimer clock;
    clock.start();
    const reviewflight::Made made = reviewflight::make(shape);
    if (!made.error.isEmpty()) {
        std::fprintf(stderr, "the flight could not be made: %s\n", qPrintable(made.error));
        return 1;
    }
    std::printf("a 10-minute flight with %d pictures made in %.1f s\n", kPictures, clock.elapsed() / 1000.0);

    ReviewWin win({folder, folder});
    win.resize(1280, 860);
    win.show();
    QTest::qWait(200);

    // Opening: the log, the commands, and the recording read whole.
    std::vector<double> openings;
    for (int i = 0; i < kOpenings; ++i) {
        QSignalSpy loaded(&win, &ReviewWin::reviewLoaded);
        clock.restart();
        win.openFlight(made.logPath);
        if (!loaded.wait(kPatienceMs) || !loaded.first().first().toBool()) {
            std::fprintf(stderr, "the flight did not open: %s\n", qPrintable(win.message()));
            return 1;
        }
        openings.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // Scrubbing: forward drags of 2 to 6 s, then jumps anywhere.
    PaintWatch watch(win);
    TimelineBar *bar = win.timeline();
    QRandomGenerator random(30);
    std::vector<double> times;
    double t = 5;
    for (int i = 0; i < kForwardMoves; ++i) {
        t += 2 + random.bounded(4.0);
        times.push_back(std::min(t, kFlightS - 10));
    }
    for (int i = 0; i < kJumps; ++i)
        times.push_back(5 + random.bounded(600.0));
    std::vector<double> latencies;
    drag(bar, Qt::LeftButton, QEvent::MouseButtonPress, win.cursorTime());
    for (const double to : times) {
        const review::PictureAt before = win.shownPicture();
        watch.painted = false;
        clock.restart();
        drag(bar, Qt::LeftButton, QEvent::MouseMove, to);
        const review::PictureAt wanted = win.wantedPicture();
        if (wanted.recording < 0 || (wanted.recording == before.recording && wanted.picture == before.picture))
            continue;   // no new picture to wait for
        QDeadlineTimer deadline(kPatienceMs);
        while (!watch.painted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!watch.painted) {
            std::fprintf(stderr, "no picture for %.1f s\n", to);
            return 1;
        }
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    drag(bar, Qt::NoButton, QEvent::MouseButtonRelease, win.cursorTime());

    const double largest = *std::max_element(latencies.begin(), latencies.end());
    std::printf("%zu cursor moves: median %.1f ms, 95th percentile %.1f ms, largest %.1f ms\n", latencies.size(),
                bench::median(latencies), bench::percentile(latencies, 0.95), largest);
    bench::below("review: picture after a cursor move, median", bench::median(latencies), 1, "ms", kPictureMedianMs);
    bench::atMost("review: picture after a cursor move, largest", largest, 1, "ms", kPictureLargestMs);
    bench::atMost("review: opening a 10-minute flight with video", bench::median(openings), 0, "ms", kOpenMs);
    return bench::exitCode();
}
