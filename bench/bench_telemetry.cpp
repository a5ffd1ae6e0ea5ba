// Telemetry under load.
//
// 1. Decoding and showing: datagrams of the drone's own shape are decoded
//    and put into the status labels of a real controller window; prints
//    datagrams per second.
// 2. A flood on the socket: a loopback sender (127.0.0.2, the address the
//    controller is pointed at) sends 10,000 datagrams a second for three
//    seconds to the bound telemetry socket, and one more state a tenth of
//    a second later, while a zero-length timer is queued again each time
//    it fires; prints the longest time one waited. The flight log and the
//    Telemetry window's plots take every state. A controller that stopped
//    reading would leave the loop idle: the labels must show the last
//    state sent, and the flight log must hold the flood's rows.
//
// Sends to loopback only; run it inside a network namespace with only lo
// up (unshare -n).

#include "BenchReport.h"
#include "DroneState.h"
#include "Fixture.h"

#include "app/App.h"
#include "flightlog/Csv.h"
#include "ui/controller/Telemetry.h"
#include "ui/telemetry/TelemetryWin.h"
#include "link/TelemetryDecoder.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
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
constexpr int kWarmStates = 100;   // states 0 to 99 come before the flood

// The datagrams the system dropped, because its receive buffer was full,
// on the IPv4 UDP sockets bound to `port` in this network namespace; -1
// where the system does not tell (it does in /proc/net/udp on Linux).
qint64 systemDrops(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    // "  sl  local_address rem_address ... drops": the local address as
    // hex "0100007F:22BA", the drops last.
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    qint64 drops = 0;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 2 && fields[1].endsWith(local))
            drops += fields.last().toLongLong();
    }
    return drops;
}

// The rows of the flight log that the message log names whose "time"
// value is at least `first`: the states from `first` on. -1 when there
// is no log to read.
int loggedStatesFrom(const CntWin &window, int first)
{
    const QRegularExpression named(QStringLiteral("Flight log: (.*\\.csv)"));
    const QString path = QDir::fromNativeSeparators(named.match(window.logText()).captured(1));
    flightlog::Log log;
    QString reason;
    if (path.isEmpty() || !flightlog::readLogFile(path, &log, &reason)) {
        std::printf("flight log %s not read: %s\n", qPrintable(path), qPrintable(reason));
        return -1;
    }
    const qsizetype time = log.columns.indexOf(QStringLiteral("time"));
    int rows = 0;
    for (const flightlog::LogRow &row : std::as_const(log.rows))
        rows += time >= 0 && time < row.cells.size() && row.cells[time] >= first;
    return rows;
}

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
        for (int n = 0; n < kWarmStates; ++n)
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
            // The state after the flood comes as a drone's next one would,
            // so that it is not lost in a full receive buffer.
            const auto send = [&] {
                const int n = sent.load();
                if (socket.writeDatagram(bench::droneState(kWarmStates + n), to, kTelemetryPort) > 0)
                    sent.store(n + 1);
            };
            const auto start = std::chrono::steady_clock::now();
            for (int ms = 0; ms < kMs; ++ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
                for (int k = 0; k < kPerMs; ++k)
                    send();
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kMs + 100));
            send();
        }
        senderDone = true;
    });

    const qint64 dropsBefore = systemDrops(kTelemetryPort);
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
    const double floodS = clock.elapsed() / 1000.0;
    // The last state is taken in at once by a controller that reads.
    const QString last = QString::number(kWarmStates + sent.load() - 1);
    QDeadlineTimer patience(2000);
    while (f.cnt.StaLv[2]->text() != last && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QString shown = f.cnt.StaLv[2]->text();
    const qint64 dropsAfter = systemDrops(kTelemetryPort);
    // Disconnect ends the flight log: every row taken is in the file.
    QTest::mouseClick(f.cnt.LeavePM, Qt::LeftButton);
    const int logged = loggedStatesFrom(f.cnt, kWarmStates);

    // What the system dropped never reached the program; the rest must be
    // in the log. Where the system does not tell, at least half.
    const qint64 dropped = dropsBefore < 0 || dropsAfter < 0 ? -1 : dropsAfter - dropsBefore;
    std::printf("flood: %d datagrams sent in %.2f s (%s dropped by the system); last sent time value %s, "
                "last shown %s; flight log holds %d of them\n",
                sent.load(), floodS, dropped < 0 ? "unknown how many" : qPrintable(QString::number(dropped)),
                qPrintable(last), qPrintable(shown), logged);
    std::printf("flood: longest wait of a queued zero timer: %.2f ms over %lld firings "
                "(under 50 ms expected)\n",
                longest / 1e6, static_cast<long long>(fired));
    bench::atMost("telemetry flood: longest zero-timer delay", longest / 1e6, 2, "ms", 50);
    bench::reportText("telemetry flood: last state sent is shown", shown.toStdString(), "",
                      "= " + last.toStdString(), shown == last);
    if (dropped >= 0) {
        const qint64 taken = sent.load() - dropped;
        bench::report("telemetry flood: states in the flight log", double(logged), 0, "",
                      "= sent - dropped by the system = " + std::to_string(taken), logged == taken);
    } else {
        bench::atLeast("telemetry flood: states in the flight log", double(logged), 0, "",
                       sent.load() / 2.0);
    }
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
