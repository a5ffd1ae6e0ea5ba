// How long a command takes from the click on its button to its datagram
// arriving at the drone, beside the same payload sent by a bare socket in
// the same run: the bare send is the floor set by the system's loopback,
// and the ratio between the two is what the program adds on top of it.
//
// The button is "command": it opens nothing, the recorder records nothing
// for it, and the drone's "ok" to each keeps the log at one entry per click,
// so the log grows by 1,000 entries over the run, as it would for a user.
// Clicks and bare sends alternate, so that another process's load falls on
// both alike.
//
// Sends to loopback only; run it inside a network namespace with only lo
// up (unshare -n).

#include "BenchReport.h"
#include "Stats.h"
#include "Fixture.h"

#include "ui/controller/CntWin.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 1000;
constexpr int kCommandButton = 0;   // "command"
constexpr int kEdge = 100;          // clicks compared at the start and the end

// Bounds. A click costs a few hundred microseconds here (Qt's delivery of
// press and release, and the log entry written before the send), some
// 35 times a bare send of 10 to 20 microseconds. The bounds leave room
// for a loaded machine, and still catch a click that does work growing
// with the log or waits for something: a median past 2 ms, or a 99th
// percentile past one frame of a 60 Hz screen.
constexpr double kMedianMs = 2;
constexpr double kP99Ms = 20;
constexpr double kMedianRatio = 100;
constexpr double kP99Ratio = 400;
constexpr double kGrowth = 2;

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Blocks until a datagram is waiting on the socket (or a second passed),
// then takes it. The socket's own wait sleeps in the kernel until the
// datagram is there, so the moment it returns is the moment of arrival,
// give or take a wake-up.
QNetworkDatagram arrive(QUdpSocket &socket)
{
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(1000) && !socket.hasPendingDatagrams())
        return {};
    return socket.receiveDatagram();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    WindowFixture f;   // fresh windows, pointed at loopback before anything
    // The drone: a socket on 127.0.0.2 read directly, so that its arrival
    // time is not that of an event loop's next turn. The controller's
    // fields are pointed at it as at the fixture's peer.
    QUdpSocket drone;
    const QHostAddress droneAddress(QStringLiteral("127.0.0.2"));
    requireLoopback(droneAddress);
    // Shared, as the fixture's peer: the controller binds the same port
    // number on the wildcard address beside it.
    if (!drone.bind(droneAddress, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        std::printf("drone socket cannot bind: %s\n", qPrintable(drone.errorString()));
        return 2;
    }
    f.cnt.AddressEF->setText(droneAddress.toString());
    f.cnt.PortEF->setText(QString::number(drone.localPort()));
    f.cnt.LocalPortEF->setText(QString::number(drone.localPort()));
    requireLoopback(QHostAddress(f.cnt.mAddress));
    if (f.cnt.mPort != drone.localPort()) {
        std::printf("controller not pointed at the drone socket\n");
        return 2;
    }
    f.connect();

    // The floor: a plain socket with nothing around it.
    QUdpSocket bare;
    if (!bare.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        std::printf("bare socket cannot bind: %s\n", qPrintable(bare.errorString()));
        return 2;
    }

    QPushButton *button = f.cnt.ComPB[kCommandButton];
    const QByteArray payload = button->text().toUtf8();
    std::vector<double> clickUs;
    std::vector<double> bareUs;
    clickUs.reserve(kRuns);
    bareUs.reserve(kRuns);
    int wrong = 0;

    // A few rounds first, so that the first click does not pay for lazily
    // created things (fonts, the socket's notifier) that later ones do not.
    for (int run = -20; run < kRuns; ++run) {
        const Clock::time_point clicked = Clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
        const QNetworkDatagram command = arrive(drone);
        const Clock::time_point clickArrived = Clock::now();
        if (!command.isValid()) {
            std::printf("click %d: nothing arrived\n", run);
            return 1;
        }
        wrong += command.data() != payload;

        // The drone answers as it does, and the controller logs it before
        // the next click, as between two clicks of a user.
        requireLoopback(command.senderAddress());
        drone.writeDatagram("ok", command.senderAddress(), quint16(command.senderPort()));
        QCoreApplication::processEvents();

        const Clock::time_point sent = Clock::now();
        bare.writeDatagram(payload, droneAddress, drone.localPort());
        const QNetworkDatagram plain = arrive(drone);
        const Clock::time_point bareArrived = Clock::now();
        if (!plain.isValid()) {
            std::printf("bare send %d: nothing arrived\n", run);
            return 1;
        }
        wrong += plain.data() != payload;

        if (run >= 0) {
            clickUs.push_back(micros(clickArrived - clicked));
            bareUs.push_back(micros(bareArrived - sent));
        }
    }
    // Let the last answers be logged before the log is counted.
    QTest::qWait(50);
    const int logLines = f.cnt.logText().count(QStringLiteral("command: ok"));

    const double clickMedian = bench::median(clickUs);
    // A click that got dearer as the log grew shows in its last clicks.
    const double firstMedian = bench::median(std::vector<double>(clickUs.begin(), clickUs.begin() + kEdge));
    const double lastMedian = bench::median(std::vector<double>(clickUs.end() - kEdge, clickUs.end()));
    const double clickP99 = bench::percentile(clickUs, 0.99);
    const double bareMedian = bench::median(bareUs);
    const double bareP99 = bench::percentile(bareUs, 0.99);
    std::printf("button \"%s\", %d clicks, each answered \"ok\"; %d answered lines in the log\n",
                payload.constData(), kRuns, logLines);
    std::printf("click to arrival:     median %8.1f us, 99th percentile %8.1f us\n", clickMedian, clickP99);
    std::printf("bare send to arrival: median %8.1f us, 99th percentile %8.1f us\n", bareMedian, bareP99);
    std::printf("click to arrival, first / last %d clicks: median %.1f / %.1f us\n", kEdge, firstMedian,
                lastMedian);
    std::printf("ratio click/bare:     median %8.1f,    99th percentile %8.1f\n", clickMedian / bareMedian,
                clickP99 / bareP99);

    bench::report("latency: datagrams as sent", double(wrong), 0, "wrong", "= 0", wrong == 0);
    bench::atMost("latency: click to arrival, median", clickMedian / 1000, 3, "ms", kMedianMs);
    bench::atMost("latency: click to arrival, 99th percentile", clickP99 / 1000, 3, "ms", kP99Ms);
    bench::atMost("latency: click median, last/first 100", lastMedian / firstMedian, 2, "", kGrowth);
    bench::info("latency: bare send to arrival, median", bareMedian / 1000, 3, "ms");
    bench::info("latency: bare send to arrival, 99th percentile", bareP99 / 1000, 3, "ms");
    bench::atMost("latency: click/bare, median", clickMedian / bareMedian, 1, "", kMedianRatio);
    bench::atMost("latency: click/bare, 99th percentile", clickP99 / bareP99, 1, "", kP99Ratio);
    return bench::exitCode();
}
