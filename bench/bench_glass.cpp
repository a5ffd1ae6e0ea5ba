// Glass to glass, the Video window beside ffplay: a stream whose every
// picture shows its own number as a row of black and white cells (ten bits
// and their complement) is sent from loopback to the video port as the
// drone sends it (parameter sets alone, then the picture in datagrams of
// 1460 bytes, the last one shorter). The time each picture's last datagram
// left is noted, and the X server's screen is read about every millisecond
// to find when that number first shows: in the Video window (shown by the
// glassview helper) at 30 and at 15 pictures a second, then in ffplay
// started with the controller's command line at 30, in one run. A receiver
// that waits for the next picture to know that one has ended shows a delay
// that grows with the interval between pictures. Also the CPU time each
// receiver spends per second of video.
//
// Needs the benchmarks' X server (scripts/bench.sh starts one), ffmpeg
// and ffplay. Linux-only: CPU times come from /proc.

#include "BenchReport.h"
#include "Stats.h"

#include "video/AnnexB.h"
#include "video/NumberBand.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QUdpSocket>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using video::numberband::kBandPx;
using video::numberband::kBits;
using video::numberband::kPicture;
constexpr int kWarmUpFrames = 60;         // shown before measuring: windows appear, players settle
constexpr int kMeasuredSeconds = 10;
constexpr int kDroneRate = 30;            // pictures a second
constexpr int kSlowRate = 15;
constexpr int kFrames = kWarmUpFrames + kMeasuredSeconds * kDroneRate;
constexpr quint16 kVideoPort = 11111;
constexpr int kPatienceMs = 15000;

QList<QByteArray> makeStream(QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(kPicture.width()).arg(kPicture.height()),
                  "-frames:v", QString::number(kFrames), "-vf", video::numberband::filter(), "-c:v", "libx264", "-preset",
                  "ultrafast", "-tune", "zerolatency", "-g", "30", "-b:v", "2200k", "-maxrate", "2200k",
                  "-bufsize", "300k", "-pix_fmt", "yuv420p", "-f", "h264", "pipe:1"});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        *error = QString::fromUtf8(ffmpeg.readAllStandardError());
        return {};
    }
    video::AccessUnitSplitter splitter;
    QList<QByteArray> units = splitter.feed(ffmpeg.readAllStandardOutput());
    units << splitter.finish();
    return units;
}

// CPU time a process has used, in seconds; -1 when it cannot be read.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command name, which ends at the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The number a picture shows in its band, read along one row of the
// screen; nothing when the cells do not agree with their complements (a
// picture half drawn, or none).
std::optional<int> readNumber(XImage *row, const QRect &picture)
{
    return video::numberband::read([&](int bit, bool complement) {
        const unsigned long pixel = XGetPixel(row, video::numberband::cellX(bit, complement, picture.width()), 0);
        return ((pixel >> 8) & 0xff) > 128;   // green
    });
}

// A top-level window by its name, with its place on the screen.
std::optional<QRect> findWindow(Display *display, const char *name)
{
    const ::Window root = DefaultRootWindow(display);
    ::Window parent = 0, unused = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &unused, &parent, &children, &count))
        return std::nullopt;
    std::optional<QRect> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        char *title = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &title) && title && std::strcmp(title, name) == 0
            && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            int x = 0, y = 0;
            XTranslateCoordinates(display, children[i], root, 0, 0, &x, &y, &unused);
            found = QRect(x, y, attributes.width, attributes.height);
        }
        if (title)
            XFree(title);
    }
    if (children)
        XFree(children);
    return found;
}

struct Result {
    std::vector<double> latenciesMs;   // of the measured pictures that showed
    double cpuMsPerSecond = -1;        // the receiver's CPU time per second of video
    int measured = 0;                  // pictures sent after the warm-up
    int dropped = 0;                   // measured pictures never seen
};

// Sends the first pictures of the stream, `rate` a second, for the warm-up
// and the measured seconds, while the screen is read inside the receiver's
// picture, which `picture` finds (empty: not yet shown).
Result measure(Display *display, const QList<QByteArray> &stream, int rate, qint64 receiverPid,
               const std::function<QRect()> &picture)
{
    const QList<QByteArray> units = stream.first(kWarmUpFrames + kMeasuredSeconds * rate);
    std::vector<Clock::time_point> sent(size_t(units.size()));
    std::vector<Clock::time_point> seen(1 << kBits);
    std::atomic<bool> sending = true;
    double cpuStart = -1, cpuEnd = -1;

    std::thread sender([&] {
        QUdpSocket socket;
        const auto start = Clock::now();
        const auto frame = std::chrono::duration<double>(1.0 / rate);
        for (int i = 0; i < units.size(); ++i) {
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(frame * i));
            if (i == kWarmUpFrames)
                cpuStart = cpuSeconds(receiverPid);
            for (const QByteArray &datagram : video::datagrams(units[i]))
                socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), kVideoPort);
            sent[size_t(i)] = Clock::now();
        }
        // Time for the last picture to show, even in a receiver that waits
        // for the next one to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cpuEnd = cpuSeconds(receiverPid);
        sending = false;
    });

    QRect rect;
    while (sending && rect.isEmpty()) {
        rect = picture();
        if (rect.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int y = rect.y() + video::numberband::bandY(rect.height());
    const ::Window root = DefaultRootWindow(display);
    while (sending && !rect.isEmpty()) {
        XImage *row = XGetImage(display, root, rect.x(), y, unsigned(rect.width()), 1, AllPlanes, ZPixmap);
        const auto now = Clock::now();
        if (row) {
            if (const std::optional<int> number = readNumber(row, rect); number && seen[size_t(*number)] == Clock::time_point())
                seen[size_t(*number)] = now;
            XDestroyImage(row);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    sender.join();

    Result result;
    result.measured = int(units.size()) - kWarmUpFrames;
    for (int i = kWarmUpFrames; i < units.size(); ++i) {
        if (seen[size_t(i)] == Clock::time_point() || seen[size_t(i)] < sent[size_t(i)]) {
            ++result.dropped;
            continue;
        }
        result.latenciesMs.push_back(std::chrono::duration<double, std::milli>(seen[size_t(i)] - sent[size_t(i)]).count());
    }
    if (cpuStart >= 0 && cpuEnd >= 0)
        result.cpuMsPerSecond = (cpuEnd - cpuStart) * 1000.0 / kMeasuredSeconds;
    return result;
}

void print(const char *who, int rate, const Result &r)
{
    if (r.latenciesMs.empty()) {
        std::printf("%s at %d a second: no picture seen\n", who, rate);
        return;
    }
    std::printf("%s at %d a second: median %.1f ms, 95th percentile %.1f ms, best %.1f ms, %zu pictures seen, %d not seen, "
                "CPU %.0f ms per second of video\n",
                who, rate, bench::median(r.latenciesMs), bench::percentile(r.latenciesMs, 0.95),
                *std::min_element(r.latenciesMs.begin(), r.latenciesMs.end()), r.latenciesMs.size(), r.dropped,
                r.cpuMsPerSecond);
}

void stop(QProcess &process)
{
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const char *figure = "glass to glass, Video window, 30/s, median";
    const QString displayName = qEnvironmentVariable("FLITBENCH_TEST_DISPLAY");
    if (displayName.isEmpty() || qEnvironmentVariable("FLITBENCH_PRIVATE_NETNS") != QLatin1String("1")) {
        bench::skip(figure, "needs the private network namespace and X server of scripts/bench.sh");
        return 0;
    }
    for (const char *tool : {"ffmpeg", "ffplay"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            bench::skip(figure, std::string(tool) + " is not installed");
            return 0;
        }
    QString error;
    const QList<QByteArray> units = makeStream(&error);
    if (units.size() != kFrames) {
        std::fprintf(stderr, "the numbered stream was not made: %s\n", qPrintable(error));
        return 1;
    }
    qint64 bytes = 0;
    for (const QByteArray &unit : units)
        bytes += unit.size();
    std::printf("stream: %d pictures of %dx%d, %.1f kB each on average\n", kFrames, kPicture.width(),
                kPicture.height(), double(bytes) / units.size() / 1000.0);

    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (!display) {
        std::fprintf(stderr, "cannot open display %s\n", qPrintable(displayName));
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), displayName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("x11"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));

    // The Video window, started anew for each rate: nothing of one run
    // shows in the next.
    const auto measureWindow = [&](int rate) -> std::optional<Result> {
        QProcess view;
        view.setProcessEnvironment(env);
        view.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        view.start(QStringLiteral(GLASSVIEW_BINARY), {});
        QByteArray viewOutput;
        const auto viewPicture = [&]() -> QRect {
            view.waitForReadyRead(0);
            viewOutput += view.readAllStandardOutput();
            const qsizetype at = viewOutput.lastIndexOf("picture ");
            const qsizetype end = viewOutput.indexOf('\n', at);
            if (at < 0 || end < 0)
                return {};
            const QList<QByteArray> n = viewOutput.mid(at, end - at).split(' ');
            return n.size() == 5 ? QRect(n[1].toInt(), n[2].toInt(), n[3].toInt(), n[4].toInt()) : QRect();
        };
        if (!view.waitForStarted(kPatienceMs)) {
            std::fprintf(stderr, "glassview did not start\n");
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));   // the window binds the port
        const Result result = measure(display, units, rate, view.processId(), viewPicture);
        stop(view);
        return result;
    };
    const std::optional<Result> window = measureWindow(kDroneRate);
    const std::optional<Result> windowSlow = measureWindow(kSlowRate);
    if (!window || !windowSlow)
        return 1;

    // ffplay with the controller's command line.
    QProcess player;
    player.setProcessEnvironment(env);
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    player.start(QStringLiteral("ffplay"), {"-probesize", "32", "-i", "udp://0.0.0.0:11111", "-framerate", "30"});
    if (!player.waitForStarted(kPatienceMs)) {
        std::fprintf(stderr, "ffplay did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Result ffplay = measure(display, units, kDroneRate, player.processId(), [&]() -> QRect {
        const std::optional<QRect> w = findWindow(display, "udp://0.0.0.0:11111");
        if (!w)
            return {};
        // ffplay fits the picture into its window, keeping its shape.
        const QSize size = kPicture.scaled(w->size(), Qt::KeepAspectRatio);
        return QRect(w->topLeft() + QPoint((w->width() - size.width()) / 2, (w->height() - size.height()) / 2), size);
    });
    stop(player);
    XCloseDisplay(display);

    print("Video window", kDroneRate, *window);
    print("Video window", kSlowRate, *windowSlow);
    print("ffplay", kDroneRate, ffplay);
    if (window->latenciesMs.empty() || windowSlow->latenciesMs.empty() || ffplay.latenciesMs.empty()) {
        std::fprintf(stderr, "a receiver showed no picture\n");
        return 1;
    }
    const double windowMedian = bench::median(window->latenciesMs);
    const double windowTail = bench::percentile(window->latenciesMs, 0.95);
    const double slowMedian = bench::median(windowSlow->latenciesMs);
    const double slowTail = bench::percentile(windowSlow->latenciesMs, 0.95);
    const double ffplayMedian = bench::median(ffplay.latenciesMs);
    bench::below("glass to glass, Video window, 30/s, median", windowMedian, 1, "ms", 8);
    bench::below("glass to glass, Video window, 30/s, 95th percentile", windowTail, 1, "ms", 12);
    // The delay does not depend on the rate: the same figures at half of it.
    const auto sameAs = [](const char *figure, double value, double reference) {
        bench::report(figure, value, 1, "ms", "within 2.0 ms of " + bench::number(reference, 1) + " ms",
                      std::abs(value - reference) <= 2.0);
    };
    sameAs("glass to glass, Video window, 15/s, median", slowMedian, windowMedian);
    sameAs("glass to glass, Video window, 15/s, 95th percentile", slowTail, windowTail);
    bench::info("glass to glass, ffplay, 30/s, median", ffplayMedian, 1, "ms");
    bench::info("glass to glass, ffplay, 30/s, 95th percentile", bench::percentile(ffplay.latenciesMs, 0.95), 1,
                "ms");
    bench::atMost("glass to glass, Video window / ffplay, 30/s, median", windowMedian / ffplayMedian, 3, "", 0.1);
    bench::info("Video window CPU per second of video, 30/s", window->cpuMsPerSecond, 0, "ms");
    bench::info("Video window CPU per second of video, 15/s", windowSlow->cpuMsPerSecond, 0, "ms");
    bench::info("ffplay CPU per second of video, 30/s", ffplay.cpuMsPerSecond, 0, "ms");
    for (const auto &[rate, r] : {std::pair{kDroneRate, &*window}, std::pair{kSlowRate, &*windowSlow}})
        bench::atLeast("glass to glass, Video window, " + std::to_string(rate) + "/s, pictures seen",
                       double(r->latenciesMs.size()), 0, "", 0.9 * r->measured);
    return bench::exitCode();
}
