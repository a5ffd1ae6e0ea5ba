// Plays a 200-command flight with short waits to a loopback drone and
// shows how far each command's arrival lies behind the moment it was due
// (PLAY plus the waits of all earlier commands), and whether that gap
// grows along the flight.
//
// The drone runs in a thread of its own, notes each datagram as it arrives
// and answers it with "ok", so what the windows do between two commands
// (logging, recording, repainting) does not delay its clock.

#include "BenchReport.h"
#include "Stats.h"
#include "Fixture.h"

#include "app/App.h"
#include "record/PlayQueue.h"
#include "ui/controller/CntWin.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCommands = 200;
constexpr int kEdge = 50;

struct Figures {
    double largest = 0;
    double median = 0;
};

Figures figures(std::vector<double> gaps)
{
    Figures f;
    if (gaps.empty())
        return f;
    f.largest = *std::max_element(gaps.begin(), gaps.end());
    f.median = bench::median(std::move(gaps));
    return f;
}

// "takeoff", 198 movements and "land", with waits of 1 to 3 ticks.
QString flight(std::vector<qint64> &waitsMs)
{
    const char *moves[] = {"forward 20", "back 20", "cw 15", "ccw 15", "up 20", "down 20"};
    QString original;
    for (int k = 0; k < kCommands; ++k) {
        const QString command = k == 0               ? QStringLiteral("takeoff")
                                : k == kCommands - 1 ? QStringLiteral("land")
                                                     : QString::fromLatin1(moves[k % 6]);
        const int ticks = 1 + k % 3;
        original += command + QStringLiteral(":WAIT%1\r\n").arg(ticks);
        waitsMs.push_back(ticks * record::kMsPerTick);
    }
    return original;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QElapsedTimer clock;
    clock.start();

    // The drone: a loopback peer in its own thread.
    std::vector<qint64> arrivedNs;
    arrivedNs.reserve(kCommands);
    QSemaphore peerReady;
    LoopbackPeer *peer = nullptr;
    std::unique_ptr<QThread> drone(QThread::create([&] {
        LoopbackPeer here;
        peer = &here;
        peerReady.release();
        QTimer wake;   // lets the loop give up if the commands stop coming
        wake.start(100);
        QElapsedTimer limit;
        limit.start();
        QEventLoop loop;
        while (int(arrivedNs.size()) < kCommands && limit.elapsed() < 60000) {
            loop.processEvents(QEventLoop::WaitForMoreEvents);
            const qint64 now = clock.nsecsElapsed();
            while (arrivedNs.size() < size_t(here.received().size())) {
                arrivedNs.push_back(now);
                here.reply("ok");   // as the drone answers every command
            }
        }
        peerReady.acquire();   // the windows are done with the peer
    }));
    drone->start();
    peerReady.acquire();

    // The windows, pointed at the drone before anything is sent.
    QTemporaryDir folder;
    App::setProgramFolder(folder.path());
    CntWin &cnt = App::CntWin();
    pointAt(cnt, *peer);
    RecWin &rec = App::RecWin();
    peerReady.release();

    std::vector<qint64> waitsMs;
    rec.setMjText(0, flight(waitsMs));
    QCoreApplication::processEvents();

    std::vector<qint64> leftNs;   // when each datagram left the program
    QObject::connect(cnt.udps, &QUdpSocket::bytesWritten, [&] { leftNs.push_back(clock.nsecsElapsed()); });
    QEventLoop loop;
    QObject::connect(drone.get(), &QThread::finished, &loop, &QEventLoop::quit);

    const qint64 playNs = clock.nsecsElapsed();
    rec.PlayBB->click();
    loop.exec();
    drone->wait();
    App::DestroyWindows();

    if (int(arrivedNs.size()) < kCommands || int(leftNs.size()) < kCommands) {
        std::printf("only %d of %d commands arrived\n", int(arrivedNs.size()), kCommands);
        bench::report("playback: commands arrived", double(arrivedNs.size()), 0, "",
                      "= " + std::to_string(kCommands), false);
        return bench::exitCode();
    }
    std::vector<double> arrival, left;
    qint64 dueNs = playNs;
    for (int k = 0; k < kCommands; ++k) {
        arrival.push_back((arrivedNs[k] - dueNs) / 1e6);
        left.push_back((leftNs[k] - dueNs) / 1e6);
        dueNs += waitsMs[k] * 1000000;
    }
    const Figures all = figures(arrival);
    const Figures sent = figures(left);
    const Figures first = figures({arrival.begin(), arrival.begin() + kEdge});
    const Figures last = figures({arrival.end() - kEdge, arrival.end()});

    std::printf("playback of %d commands, waits of 1 to 3 ticks, %.0f ms in all\n", kCommands,
                (dueNs - playNs) / 1e6);
    std::printf("received behind due time: largest %6.3f ms, median %6.3f ms\n", all.largest, all.median);
    std::printf("  first %d commands:      largest %6.3f ms, median %6.3f ms\n", kEdge, first.largest,
                first.median);
    std::printf("  last %d commands:       largest %6.3f ms, median %6.3f ms\n", kEdge, last.largest,
                last.median);
    std::printf("sent behind due time:     largest %6.3f ms, median %6.3f ms\n", sent.largest, sent.median);
    bench::below("playback: largest lateness", all.largest, 3, "ms", 5);
    bench::below("playback: median lateness", all.median, 3, "ms", 2);
    // Growth along the flight shows in the median; the largest of 50 is
    // one scheduling hiccup away from any value.
    const double growthLimit = first.median + 1;
    bench::report("playback: median lateness, last 50", last.median, 3, "ms",
                  "<= first 50 + 1 ms = " + bench::number(growthLimit, 3) + " ms", last.median <= growthLimit);
    return bench::exitCode();
}
