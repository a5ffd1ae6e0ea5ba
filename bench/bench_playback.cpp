// Plays a 200-command flight with short waits to a loopback drone and
// shows how far each command's arrival lies behind the moment it was due
// (PLAY plus the waits of all earlier commands), whether that gap grows
// along the flight, and that no command arrives before its time: once
// through the windows (PLAY), once through the player and the drone link
// alone, as flitbench-play flies.
//
// The drone runs in a thread of its own, notes each datagram as it arrives
// and answers it with "ok", so what the windows do between two commands
// (logging, recording, repainting) does not delay its clock.

#include "BenchReport.h"
#include "Stats.h"
#include "Fixture.h"

#include "app/App.h"
#include "link/DroneLink.h"
#include "record/Player.h"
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
// How long one recorded tick plays, in ns.
constexpr double kNsPerTick = 1e9 / 60;   // a recorded tick is 1/60 s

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
QString flight(std::vector<int> &waitTicks)
{
    const char *moves[] = {"forward 20", "back 20", "cw 15", "ccw 15", "up 20", "down 20"};
    QString original;
    for (int k = 0; k < kCommands; ++k) {
        const QString command = k == 0               ? QStringLiteral("takeoff")
                                : k == kCommands - 1 ? QStringLiteral("land")
                                                     : QString::fromLatin1(moves[k % 6]);
        const int ticks = 1 + k % 3;
        original += command + QStringLiteral(":WAIT%1\r\n").arg(ticks);
        waitTicks.push_back(ticks);
    }
    return original;
}

// The drone: a loopback peer in a thread of its own, noting when each
// datagram arrives, until kCommands did or a minute passed.
class Drone {
public:
    explicit Drone(const QElapsedTimer &clock)
    {
        arrivedNs.reserve(kCommands);
        mThread.reset(QThread::create([this, &clock] {
            LoopbackPeer here;
            mPeer = &here;
            mReady.release();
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
            mReady.acquire();   // the sender is done with the peer
        }));
        mThread->start();
        mReady.acquire();
    }
    const LoopbackPeer &peer() const { return *mPeer; }
    // Runs the event loop until the drone has its commands (or gave up).
    void waitForTheFlight()
    {
        mReady.release();
        QEventLoop loop;
        QObject::connect(mThread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        if (!mThread->isFinished())
            loop.exec();
        mThread->wait();
    }
    std::vector<qint64> arrivedNs;

private:
    std::unique_ptr<QThread> mThread;
    QSemaphore mReady;
    LoopbackPeer *mPeer = nullptr;
};

// Prints and reports the figures of one flight under `name`; false when
// not every command arrived.
void report(const std::string &name, const Drone &drone, const std::vector<qint64> &leftNs,
            const std::vector<int> &waitTicks, qint64 playNs)
{
    const std::vector<qint64> &arrivedNs = drone.arrivedNs;
    if (int(arrivedNs.size()) < kCommands || int(leftNs.size()) < kCommands) {
        std::printf("%s: only %d of %d commands arrived\n", name.c_str(), int(arrivedNs.size()), kCommands);
        bench::report(name + ": commands arrived", double(arrivedNs.size()), 0, "",
                      "= " + std::to_string(kCommands), false);
        return;
    }
    std::vector<double> arrival, left;
    qint64 ticks = 0;   // before command k
    double dueNs = double(playNs);
    for (int k = 0; k < kCommands; ++k) {
        dueNs = double(playNs) + double(ticks) * kNsPerTick;
        arrival.push_back((double(arrivedNs[k]) - dueNs) / 1e6);
        left.push_back((double(leftNs[k]) - dueNs) / 1e6);
        ticks += waitTicks[k];
    }
    dueNs = double(playNs) + double(ticks) * kNsPerTick;
    const double earliest = *std::min_element(arrival.begin(), arrival.end());
    const Figures all = figures(arrival);
    const Figures sent = figures(left);
    const Figures first = figures({arrival.begin(), arrival.begin() + kEdge});
    const Figures last = figures({arrival.end() - kEdge, arrival.end()});

    std::printf("%s: %d commands, waits of 1 to 3 ticks, %.0f ms in all\n", name.c_str(), kCommands,
                (dueNs - playNs) / 1e6);
    std::printf("received behind due time: largest %6.3f ms, median %6.3f ms\n", all.largest, all.median);
    std::printf("  first %d commands:      largest %6.3f ms, median %6.3f ms\n", kEdge, first.largest,
                first.median);
    std::printf("  last %d commands:       largest %6.3f ms, median %6.3f ms\n", kEdge, last.largest,
                last.median);
    std::printf("sent behind due time:     largest %6.3f ms, median %6.3f ms\n", sent.largest, sent.median);
    std::printf("received behind due time: smallest %6.3f ms (below 0: before its time)\n", earliest);
    // Never early: a player that ignored the waits would send at once and
    // still keep every other figure. PLAY is read before the player starts
    // its clock, so an on-time command is never before the due time
    // reckoned here; the player keeps due times in whole milliseconds,
    // which may put one less than 1 ms before the exact tick.
    bench::atLeast(name + ": smallest lateness (never early)", earliest, 3, "ms", -1);
    bench::below(name + ": largest lateness", all.largest, 3, "ms", 5);
    bench::below(name + ": median lateness", all.median, 3, "ms", 2);
    // Growth along the flight shows in the median; the largest of 50 is
    // one scheduling hiccup away from any value.
    const double growthLimit = first.median + 1;
    bench::report(name + ": median lateness, last 50", last.median, 3, "ms",
                  "<= first 50 + 1 ms = " + bench::number(growthLimit, 3) + " ms", last.median <= growthLimit);
}

// PLAY in the Record & Play window, sending through the controller.
void throughTheWindows(const QElapsedTimer &clock)
{
    Drone drone(clock);
    QTemporaryDir folder;
    App::setProgramFolder(folder.path());
    CntWin &cnt = App::CntWin();
    pointAt(cnt, drone.peer());
    RecWin &rec = App::RecWin();

    std::vector<int> waitTicks;
    rec.setMjText(0, flight(waitTicks));
    QCoreApplication::processEvents();
    std::vector<qint64> leftNs;   // when each datagram left the program
    QObject::connect(cnt.udps, &QUdpSocket::bytesWritten, [&] { leftNs.push_back(clock.nsecsElapsed()); });

    const qint64 playNs = clock.nsecsElapsed();
    rec.PlayBB->click();
    drone.waitForTheFlight();
    App::DestroyWindows();
    report("playback", drone, leftNs, waitTicks, playNs);
}

// The player and the link alone, as flitbench-play flies.
void withoutAWindow(const QElapsedTimer &clock)
{
    Drone drone(clock);
    requireLoopback(drone.peer().address());
    DroneLink link;
    link.setDrones({drone.peer().address()});
    link.setPort(drone.peer().port());
    link.open(0, false);
    std::vector<qint64> leftNs;
    QObject::connect(&link.commandSocket(), &QUdpSocket::bytesWritten,
                     [&] { leftNs.push_back(clock.nsecsElapsed()); });
    record::Player player([&link](const QString &command) { link.send(command); });

    std::vector<int> waitTicks;
    const QString plan = flight(waitTicks);
    const qint64 playNs = clock.nsecsElapsed();
    player.play(plan);
    drone.waitForTheFlight();
    report("player without a window", drone, leftNs, waitTicks, playNs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    throughTheWindows(clock);
    withoutAWindow(clock);
    return bench::exitCode();
}
