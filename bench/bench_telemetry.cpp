// Telemetry under load.
//
// 1. Decoding and showing: datagrams of the drone's own shape are decoded
//    and put into the status labels of a real controller window; prints
//    datagrams per second.
// 2. A flood on the socket: a loopback sender (127.0.0.2, the address the
//    controller is pointed at) sends 10,000 datagrams a second for three
//    seconds to the bound telemetry socket, while a zero-length timer is
//    queued again each time it fires; prints the longest time one waited.
//    The flight log and the Telemetry window's plots take every state.
//
// Sends to loopback only; run it inside a network namespace with only lo
// up (unshare -n).

#include "BenchReport.h"
#include "DroneState.h"
#include "Fixture.h"

#include "app/App.h"
#include "ui/controller/Telemetry.h"
#include "ui/telemetry/TelemetryWin.h"
#include "link/TelemetryDecoder.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr quint16 kTelemetryPort = 8890;

void decodeAndShow(CntWin &window)
{
    QList<QByteArray> datagrams;
    for (int n = 0; n < 1000; ++n)
        datagrams << bench::droneState(n);

    // Decoding alone.
    qint64 decoded = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        for (const QByteArray &d : datagrams)
            decoded += telemetry::labelTexts(d, QStringLiteral("\n")).size() == telemetry::kLabelCount;
    const double decodeRate = decoded * 1000.0 / clock.elapsed();

    // Decoding and showing, with the window's repaints in between.
    qint64 shown = 0;
    clock.restart();
    while (clock.elapsed() < 1000) {
        for (const QByteArray &d : datagrams)
            telemetry::show(window, telemetry::keyTable(QString::fromUtf8(d)));
        shown += datagrams.size();
        QCoreApplication::processEvents();
    }
    const double showRate = shown * 1000.0 / clock.elapsed();
    std::printf("decode only:     %10.0f datagrams/s\n", decodeRate);
    std::printf("decode and show: %10.0f datagrams/s (at least 20000 expected)\n", showRate);
    bench::atLeast("telemetry: decode and show", showRate, 0, "datagrams/s", 20000);
}

void flood(WindowFixture &f)
{
    f.connect();   // binds the telemetry socket too
    if (f.cnt.udpr->state() != QAbstractSocket::BoundState) {
        std::printf("telemetry socket not bound\n");
        bench::reportText("telemetry flood: socket bound", "no", "", "yes", false);
        return;
    }
    // Everything a state feeds is on: the labels, the flight log that
    // Connect began, and the Telemetry window's plots, shown and redrawn.
    // Their first showing, and the plots' first drawing with values (the
    // charts lay their axes out anew, once, for some 100 to 400 ms), are
    // over before the flood begins: the figure is the flood's.
    App::Show(App::TelemetryWin());
    {
        QUdpSocket warm;
        warm.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        for (int n = 0; n < 100; ++n)
            warm.writeDatagram(bench::droneState(n), QHostAddress::LocalHost, kTelemetryPort);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    constexpr int kMs = 3000;
    constexpr int kPerMs = 10;
    std::atomic<bool> senderDone{false};
    std::atomic<int> sent{0};
    QThread *sender = QThread::create([&] {
        const QHostAddress from(QStringLiteral("127.0.0.2"));
        const QHostAddress to(QHostAddress::LocalHost);
        requireLoopback(from);
        requireLoopback(to);
        QUdpSocket socket;
        if (socket.bind(from, 0)) {
            // Paced: one batch each millisecond, then it stops by itself.
            const auto start = std::chrono::steady_clock::now();
            for (int ms = 0; ms < kMs; ++ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
                for (int k = 0; k < kPerMs; ++k) {
                    const int n = sent.load();
                    if (socket.writeDatagram(bench::droneState(n), to, kTelemetryPort) > 0)
                        sent.store(n + 1);
                }
            }
        }
        senderDone = true;
    });

    QElapsedTimer clock;
    clock.start();
    qint64 queuedAt = 0;
    qint64 longest = 0;
    qint64 fired = 0;
    QEventLoop loop;
    std::function<void()> queue = [&] {
        queuedAt = clock.nsecsElapsed();
        QTimer::singleShot(0, &loop, [&] {
            longest = std::max(longest, clock.nsecsElapsed() - queuedAt);
            ++fired;
            if (senderDone)
                loop.quit();
            else
                queue();
        });
    };
    sender->start();
    queue();
    loop.exec();
    sender->wait();
    delete sender;
    QCoreApplication::processEvents();

    std::printf("flood: %d datagrams sent in %.2f s; last shown time value %s; flight log %s\n",
                sent.load(), clock.elapsed() / 1000.0, qPrintable(f.cnt.StaLv[2]->text()),
                qPrintable(f.cnt.logText().contains(QStringLiteral("Flight log: ")) ? QStringLiteral("written")
                                                                                     : QStringLiteral("missing")));
    std::printf("flood: longest wait of a queued zero timer: %.2f ms over %lld firings "
                "(under 50 ms expected)\n",
                longest / 1e6, static_cast<long long>(fired));
    bench::atMost("telemetry flood: longest zero-timer delay", longest / 1e6, 2, "ms", 50);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    WindowFixture f;   // the controller points at 127.0.0.2 before anything
    decodeAndShow(f.cnt);
    flood(f);
    return bench::exitCode();
}
