// Flying with a gamepad under load: from a stick moved on a virtual SDL
// gamepad to its rc datagram at the drone, and the pace of the repeats
// while a stick is held, with the telemetry flood (10,000 states a
// second) and the Telemetry window's plots running on the GUI thread.
//
// 1. Latency: the left stick moves to a new position every 30 ms, 300
//    times; each position gives a value of its own, and the time from the
//    move (SDL_JoystickSetVirtualAxis) to the first datagram carrying it
//    is one sample. Goals: median under 5 ms, 99th percentile under 12 ms.
// 2. A held gamepad stick: 3 s perfectly still (SDL sends no event);
//    the largest gap between its datagrams. Goal: under 150 ms.
// 3. A held controller pad (the mouse): the same, for the pads' repeats.
//    About 100 ms between datagrams, the largest under 150 ms.
// 4. The held gamepad stick again while the program does its file work:
//    a recovery file of a long recording written three times in 3 s, then
//    the same with a 960x720 snapshot of the Video window saved each time.
//    Goal: the largest gap under 150 ms (nothing of it may hold up the
//    GUI thread, which repeats the sticks).
//
// The drone is a socket on 127.0.0.2 read on a thread of its own, so that
// an arrival is timed when it arrives, not when the busy GUI thread gets
// to it. Sends to loopback only; run it inside a network namespace with
// only lo up (unshare -n).

#include "BenchReport.h"
#include "DroneState.h"
#include "Fixture.h"
#include "Stats.h"
#include "VideoStream.h"
#include "VirtualPad.h"

#include "app/App.h"
#include "common/Clock.h"
#include "input/Gamepads.h"
#include "input/Pilot.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StickPad.h"
#include "ui/recplay/RecWin.h"
#include "ui/sticks/SticksWin.h"
#include "ui/telemetry/TelemetryWin.h"
#include "ui/video/VideoView.h"
#include "ui/video/VideoWin.h"
#include "video/AnnexB.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoves = 300;
constexpr int kMoveEveryMs = 30;
constexpr int kHoldMs = 3000;
constexpr quint16 kTelemetryPort = 8890;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Arrival {
    QByteArray payload;
    Clock::time_point at;
};

// The drone: records every datagram with its arrival time.
class Drone {
public:
    Drone()
    {
        mThread.reset(QThread::create([this] {
            QUdpSocket socket;
            const QHostAddress address(QStringLiteral("127.0.0.2"));
            requireLoopback(address);
            if (socket.bind(address, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
                mPort = socket.localPort();
            mReady = true;
            while (!mStop) {
                if (!socket.waitForReadyRead(20))
                    continue;
                while (socket.hasPendingDatagrams()) {
                    const QNetworkDatagram d = socket.receiveDatagram();
                    const Clock::time_point now = Clock::now();
                    std::lock_guard lock(mMutex);
                    mArrivals.push_back({d.data(), now});
                }
            }
        }));
        mThread->start();
        while (!mReady)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Drone()
    {
        mStop = true;
        mThread->wait();
    }
    quint16 port() const { return mPort; }
    std::vector<Arrival> arrivals()
    {
        std::lock_guard lock(mMutex);
        return mArrivals;
    }

private:
    std::unique_ptr<QThread> mThread;
    std::atomic<bool> mReady{false};
    std::atomic<bool> mStop{false};
    std::atomic<quint16> mPort{0};
    std::mutex mMutex;
    std::vector<Arrival> mArrivals;
};

// The telemetry flood, paced at 10 datagrams a millisecond until stopped.
class Flood {
public:
    Flood()
    {
        mThread.reset(QThread::create([this] {
            const QHostAddress from(QStringLiteral("127.0.0.2"));
            const QHostAddress to(QHostAddress::LocalHost);
            requireLoopback(from);
            requireLoopback(to);
            QUdpSocket socket;
            if (!socket.bind(from, 0))
                return;
            const auto start = Clock::now();
            for (int msDone = 0; !mStop && msDone < 120000; ++msDone) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(msDone));
                for (int k = 0; k < 10; ++k)
                    mSent += socket.writeDatagram(bench::droneState(mSent), to, kTelemetryPort) > 0;
            }
        }));
        mThread->start();
    }
    ~Flood()
    {
        mStop = true;
        mThread->wait();
    }
    int sent() const { return mSent; }

private:
    std::unique_ptr<QThread> mThread;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSent{0};
};

void runFor(int msToRun)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < msToRun)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The gaps between arrivals of `payload` from `from` on.
std::vector<double> gaps(const std::vector<Arrival> &arrivals, const QByteArray &payload, Clock::time_point from)
{
    std::vector<double> g;
    Clock::time_point last{};
    for (const Arrival &a : arrivals) {
        if (a.at < from || a.payload != payload)
            continue;
        if (last != Clock::time_point{})
            g.push_back(ms(a.at - last));
        last = a.at;
    }
    return g;
}

double largest(const std::vector<double> &v)
{
    return v.empty() ? 1e9 : *std::max_element(v.begin(), v.end());
}

// A recording of a long lesson: some 20,000 lines in the first form.
QString longRecording()
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("rc 0 %1 0 0:WAIT%2\r\n").arg(i % 100).arg(100 + i % 7);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    App::setSticksSettingsFile(settings.filePath(QStringLiteral("sticks.ini")));

    WindowFixture f;
    Drone drone;
    f.cnt.AddressEF->setText(QStringLiteral("127.0.0.2"));
    f.cnt.PortEF->setText(QString::number(drone.port()));
    f.cnt.LocalPortEF->setText(QString::number(drone.port()));
    requireLoopback(QHostAddress(f.cnt.mAddress));
    if (f.cnt.mPort != drone.port()) {
        std::printf("controller not pointed at the drone socket\n");
        return 2;
    }
    f.connect();
    App::Show(f.cnt);
    App::Show(App::TelemetryWin());
    SticksWin &win = App::SticksWin();
    App::Show(win);
    if (!QTest::qWaitFor([] { return App::gamepads()->isReady(); }, 5000)) {
        bench::reportText("sticks: SDL started", "no", "", "yes", false);
        return bench::exitCode();
    }
    VirtualPad pad("Bench Pad");
    if (!QTest::qWaitFor([] { return App::pilot()->hasPad(); }, 5000)) {
        std::printf("virtual pad not found: %s\n", qPrintable(pad.error()));
        bench::reportText("sticks: virtual pad found", "no", "", "yes", false);
        return bench::exitCode();
    }
    input::StickSettings linear;
    linear.deadBandPercent = 0;
    App::pilot()->setPadSettings(linear);
    QTest::mouseClick(win.FlyCheck, Qt::LeftButton);

    // Where the time goes: from the poll that saw a change to the GUI
    // thread taking it (the rest is the wait for the poll, at most
    // Gamepads::kPollMs, and the send).
    std::vector<double> queued;
    QObject::connect(App::gamepads(), &input::Gamepads::padInput, &app,
                     [&queued](int, const input::PadState &, qint64 atMs) {
                         queued.push_back(double(monotonic::nowMs() - atMs));
                     });

    Flood flood;
    runFor(1000);   // the plots take the flood before anything is measured

    // 1. Latency. Positions 20..90 in steps of 10, each unlike the last.
    std::vector<Clock::time_point> movedAt;
    std::vector<QByteArray> expected;
    for (int k = 0; k < kMoves; ++k) {
        const int value = 20 + (k % 8) * 10;
        expected.push_back(QStringLiteral("rc 0 0 %1 0").arg(value).toUtf8());
        movedAt.push_back(Clock::now());
        pad.setStick(VirtualPad::LeftY, value / 100.0);
        runFor(kMoveEveryMs);
    }
    runFor(200);
    const std::vector<double> queuedMoves = queued;
    std::vector<Arrival> arrivals = drone.arrivals();
    std::vector<double> latency;
    int missing = 0;
    std::size_t from = 0;
    for (int k = 0; k < kMoves; ++k) {
        std::size_t i = from;
        while (i < arrivals.size() && (arrivals[i].at < movedAt[k] || arrivals[i].payload != expected[k]))
            ++i;
        if (i == arrivals.size()) {
            ++missing;
            continue;
        }
        latency.push_back(ms(arrivals[i].at - movedAt[k]));
        from = i;
    }

    // 2. A held gamepad stick, perfectly still.
    pad.setStick(VirtualPad::LeftY, 0.5);
    runFor(300);
    const Clock::time_point holdFrom = Clock::now();
    runFor(kHoldMs);
    const std::vector<double> padGaps = gaps(drone.arrivals(), "rc 0 0 50 0", holdFrom);

    // 4. The same stick held while snapshots and recovery files are saved.
    // The Video window shows a stream as the drone's arrives: a snapshot
    // converts its newest picture at full size and encodes it.
    QTemporaryDir files;
    constexpr quint16 kVideoPort = 41117;
    VideoWin video({files.filePath(QStringLiteral("Pictures")), files.filePath(QStringLiteral("Videos")), kVideoPort});
    video.show();
    {
        QUdpSocket sender;
        for (const QByteArray &unit : videostream::stream().units.mid(0, 5)) {
            for (const QByteArray &datagram : video::datagrams(unit))
                sender.writeDatagram(datagram, QHostAddress::LocalHost, kVideoPort);
        }
    }
    if (!QTest::qWaitFor([&] { return !video.view()->picture().isNull(); }, 10000)) {
        bench::reportText("sticks: a picture to snapshot", "no", "", "yes", false);
        return bench::exitCode();
    }
    int snapshots = 0;
    QObject::connect(&video, &VideoWin::logLine, &app, [&snapshots](const QString &line) {
        snapshots += line.startsWith(QLatin1String("Snapshot saved"));
    });
    f.rec.setMjText(0, longRecording());
    runFor(500);   // the window lays the recording out
    record::RecoveryKeeper &recovery = f.rec.recovery();
    QElapsedTimer guiHeld;
    double longestSnapshot = 0;
    double longestRecovery = 0;
    // Three rounds of file work in kHoldMs, the stick held throughout;
    // from `from` on, the gaps of its datagrams.
    const auto fileWork = [&](bool snapshot) {
        const Clock::time_point from = Clock::now();
        for (int k = 0; k < 3; ++k) {
            runFor(kHoldMs / 6);
            if (snapshot) {
                guiHeld.start();
                video.snapshot();
                longestSnapshot = std::max(longestSnapshot, guiHeld.nsecsElapsed() / 1e6);
            }
            guiHeld.start();
            recovery.formsChanged();
            recovery.writeNow();
            longestRecovery = std::max(longestRecovery, guiHeld.nsecsElapsed() / 1e6);
            runFor(kHoldMs / 6);
        }
        return gaps(drone.arrivals(), "rc 0 0 50 0", from);
    };
    // The recovery file alone first, then with the snapshots.
    const std::vector<double> recoveryGaps = fileWork(false);
    const std::vector<double> fileGaps = fileWork(true);
    const bool settled = QTest::qWaitFor([&] { return !recovery.busy(); }, 5000);
    const bool recoveryWritten = settled && QFileInfo(recovery.path()).size() > 400000;
    pad.setStick(VirtualPad::LeftY, 0);
    QTest::mouseClick(win.FlyCheck, Qt::LeftButton);   // the gamepad lets go
    runFor(500);

    // 3. A held controller pad.
    StickPad *right = f.cnt.acv[0];
    const auto at = [&](QPoint p) { return right->mapTo(&f.cnt, p); };
    QTest::mousePress(f.cnt.windowHandle(), Qt::LeftButton, {}, at({50, 50}));
    QTest::mouseMove(f.cnt.windowHandle(), at({99, 50}));
    runFor(200);
    const Clock::time_point mouseFrom = Clock::now();
    runFor(kHoldMs);
    const std::vector<double> mouseGaps = gaps(drone.arrivals(), "rc 80 0 0 0", mouseFrom);
    QTest::mouseRelease(f.cnt.windowHandle(), Qt::LeftButton, {}, at({99, 50}));
    runFor(300);

    std::printf("flood: %d states sent during the run\n", flood.sent());
    std::printf("stick moved to datagram: %zu samples, %d missing; median %.2f ms, 99th percentile %.2f ms, "
                "largest %.2f ms\n",
                latency.size(), missing, latency.empty() ? 0 : bench::median(latency),
                latency.empty() ? 0 : bench::percentile(latency, 0.99), largest(latency));
    std::printf("poll to GUI thread: %zu samples, median %.0f ms, 99th percentile %.0f ms, largest %.0f ms "
                "(whole milliseconds)\n",
                queuedMoves.size(), queuedMoves.empty() ? 0 : bench::median(queuedMoves),
                queuedMoves.empty() ? 0 : bench::percentile(queuedMoves, 0.99), largest(queuedMoves));
    std::printf("held gamepad stick: %zu gaps, median %.1f ms, largest %.1f ms\n", padGaps.size(),
                padGaps.empty() ? 0 : bench::median(padGaps), largest(padGaps));
    std::printf("held controller pad: %zu gaps, median %.1f ms, largest %.1f ms\n", mouseGaps.size(),
                mouseGaps.empty() ? 0 : bench::median(mouseGaps), largest(mouseGaps));
    std::printf("held gamepad stick during recovery writes: %zu gaps, median %.1f ms, largest %.1f ms\n",
                recoveryGaps.size(), recoveryGaps.empty() ? 0 : bench::median(recoveryGaps), largest(recoveryGaps));
    std::printf("held gamepad stick during snapshots and recovery writes: %zu gaps, median %.1f ms, largest %.1f ms; %d snapshots "
                "saved, recovery file %s; the GUI thread held at most %.1f ms by a snapshot, %.1f ms by a "
                "recovery write\n",
                fileGaps.size(), fileGaps.empty() ? 0 : bench::median(fileGaps), largest(fileGaps), snapshots,
                recoveryWritten ? "written" : "NOT written", longestSnapshot, longestRecovery);

    bench::report("sticks: moves without their datagram", missing, 0, "", "= 0", missing == 0);
    // A stick held still is no stalled driver: never centred for it.
    const int frozen = int(f.cnt.logText().count(QStringLiteral("No answer from the gamepad")));
    bench::report("sticks: held gamepad stick taken for a stalled driver", frozen, 0, "times", "= 0", frozen == 0);
    if (!latency.empty()) {
        bench::below("sticks: stick to datagram under flood, median", bench::median(latency), 2, "ms", 5);
        bench::below("sticks: stick to datagram under flood, 99th percentile", bench::percentile(latency, 0.99), 2,
                     "ms", 12);
    }
    bench::below("sticks: held gamepad stick, largest gap", largest(padGaps), 1, "ms", 150);
    bench::info("sticks: held gamepad stick, median gap", padGaps.empty() ? 0 : bench::median(padGaps), 1, "ms");
    bench::below("sticks: held controller pad, largest gap", largest(mouseGaps), 1, "ms", 150);
    bench::report("sticks: snapshots and recovery files saved while held", snapshots + (recoveryWritten ? 1 : 0), 0,
                  "", "= 4", snapshots == 3 && recoveryWritten);
    bench::below("sticks: held gamepad stick during recovery writes, largest gap", largest(recoveryGaps), 1, "ms",
                 150);
    bench::below("sticks: held gamepad stick during a snapshot and a recovery write, largest gap", largest(fileGaps),
                 1, "ms", 150);
    bench::report("sticks: held controller pad, median gap", mouseGaps.empty() ? 0 : bench::median(mouseGaps), 1,
                  "ms", "90..110 ms",
                  !mouseGaps.empty() && bench::median(mouseGaps) >= 90 && bench::median(mouseGaps) <= 110);
    App::setSticksSettingsFile(QString());
    return bench::exitCode();
}
