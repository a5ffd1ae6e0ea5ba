// Half an hour of use, compressed: one long flight of 20,000 recorded
// commands (stick pads, panel buttons, typed commands, queries), 100,000
// entries in the message log, 18,000 telemetry datagrams (ten a second
// for half an hour), then the flight plan saved and opened again through
// the Record & Play window's own handlers. Prints the total time and the
// peak memory of the process.
//
// The activities are interleaved in small portions, as in a session: the
// drone on 127.0.0.2 answers each command as a drone does ("ok", a value
// for a query, nothing for a stick command) and reports its state to the
// telemetry port while the commands go out.
//
// Sends to loopback only; run it inside a network namespace with only lo
// up (unshare -n).

#include "BenchReport.h"
#include "DroneState.h"
#include "Fixture.h"
#include "Proc.h"

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "link/TelemetryDecoder.h"
#include "record/FlightPlan.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/controller/StatusLabel.h"
#include "ui/recplay/RecWin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecorded = 20000;
constexpr int kLogEntries = 100000;
constexpr int kTelemetry = 18000;
constexpr int kSteps = 1000;   // portions the session is cut into
constexpr int kPumpEvery = 8;  // sends between two turns of the event loop
constexpr quint16 kTelemetryPort = 8890;

// Bounds, from runs taking 20 to 50 s and 155 to 160 MB on two cores
// shared with other builds, with the landing (all forms numbered at once)
// taking 0.4 to 0.9 s: room for a loaded machine, while quadratic work
// or text kept twice over would break them.
constexpr double kTotalS = 120;
constexpr double kPeakMb = 400;
constexpr double kGrowth = 3;
constexpr double kLandingMs = 2500;

constexpr int kTakeoff = 1;
constexpr int kLand = 2;
constexpr int kFirstMove = 4;    // "cw 45" .. "flip l"
constexpr int kMoves = 12;
constexpr int kFirstQuery = 16;  // "speed?" .. "sn?"
constexpr int kQueries = 12;

// The status labels after the last state, bench::droneState(17999):
// battery, time, height, temperatures, attitude, barometer, acceleration
// and time of flight, worked out from DroneState.h by hand.
static_assert(kTelemetry == 18000, "the labels below show state 17999");
const QStringList kLastLabels = {
    "1", "17999", "39", "83 - 85", "pitch: -1\nroll: 2\nyaw: 179", "-57.84",
    "agx: -12.00\nagy: -14.00\nagz: -1000.00", "99"};

// What the drone answers to a command; empty for none.
QByteArray answerTo(const QByteArray &command)
{
    if (command.startsWith("rc "))
        return {};
    if (command.endsWith('?'))
        return command.startsWith("battery") ? "87" : "42";
    return "ok";
}

class Session {
public:
    explicit Session(WindowFixture &f) : f(f)
    {
        QObject::connect(&f.rec, &RecWin::handedOver, [this] { ++recorded; });
    }

    // One more recorded command, taken in turn from the roads a user
    // has: the stick pads (half of them), panel buttons, queries and the
    // typed command field. A stick movement within the same band sends
    // nothing, so the caller counts what was handed to the recorder.
    void command()
    {
        const int k = next++;
        const int before = recorded;
        switch (k % 10) {
        case 0: case 1: case 2: case 3:
            f.cnt.acv_MouseDrag(k % 2, k * 37 % 101, k * 53 % 101);
            stickSent(before);
            break;
        case 4:
            f.cnt.acv_MouseUp(k % 2, 0, 0);   // the stick springs back
            stickSent(before);
            break;
        case 5: case 6: case 7:
            f.cnt.ComPB_Action(kFirstMove + k / 10 % kMoves);
            ++sent;
            entries += 2;   // the command and its "ok"
            break;
        case 8:
            f.cnt.ComPB_Action(kFirstQuery + k / 10 % kQueries);
            ++sent;
            ++entries;
            break;
        default:
            f.cnt.DoCmd(k / 10 % 2 ? QStringLiteral("go 50 50 0 30") : QStringLiteral("curve 20 20 0 40 60 0 30"));
            ++sent;
            entries += 2;
            break;
        }
        pumpSometimes();
    }

    // Log entries of a command that is not recorded: the speed slider.
    void speedChange()
    {
        QSlider *s = f.cnt.SpeedSld;
        s->setValue(s->value() == s->maximum() ? s->maximum() - 10 : s->maximum());
        ++sent;
        entries += 2;
        pumpSometimes();
    }

    void telemetry()
    {
        f.peer.sendTo(QHostAddress::LocalHost, kTelemetryPort, bench::droneState(telemetrySent++));
        pumpSometimes();
    }

    // Runs the event loop, lets the drone answer what reached it, and runs
    // the loop again so the controller takes the answers in.
    void pump()
    {
        QCoreApplication::processEvents();
        f.peer.settle(0);
        for (const LoopbackPeer::Datagram &d : f.peer.received()) {
            ++arrived;
            // The link's own: a "stop" before the landing while a move may
            // be under way, and copies of "land" until its answer is read
            // (the landing numbers the forms first, for a few hundred ms).
            if (d.payload == "stop" || (d.payload == "land" && landsSeen++ > 0))
                ++own;
            const QByteArray answer = answerTo(d.payload);
            if (answer.isEmpty())
                continue;
            requireLoopback(d.sender);
            f.peer.sendTo(d.sender, d.senderPort, answer);
            if (answer == "ok")
                ++oks;
        }
        f.peer.clear();
        QCoreApplication::processEvents();
        sinceLastPump = 0;
    }

    WindowFixture &f;
    int recorded = 0;        // hand-offs to the recorder
    int entries = 0;         // log entries written, answers counted when sent
    int oks = 0;             // "ok" answers the drone sent
    int own = 0;             // of those arrived, the link's own, answered "ok" but not logged
    int landsSeen = 0;
    int sent = 0;            // datagrams the controller sent
    int arrived = 0;         // of those, arrived at the drone
    int telemetrySent = 0;

private:
    // Stick commands: the recorder hand-off tells whether one was sent.
    void stickSent(int recordedBefore)
    {
        if (recorded == recordedBefore)
            return;
        ++sent;
        ++entries;   // the drone does not answer it
    }

    void pumpSometimes()
    {
        if (++sinceLastPump >= kPumpEvery)
            pump();
    }

    int next = 0;
    int sinceLastPump = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    App::AddMenuHandlers();

    QTemporaryDir files;
    const QString planPath = files.filePath(QStringLiteral("FlightPlan.txt"));
    dialogs::setSaveDialog([&](QWidget *, const FileType &, const QString &) { return planPath; });
    dialogs::setOpenDialog(
        [&](QWidget *, const FileType &, const QString &) { return planPath; });

    QElapsedTimer total;
    total.start();
    WindowFixture f;   // the controller points at 127.0.0.2 before anything
    f.connect();
    if (f.cnt.udpr->state() != QAbstractSocket::BoundState) {
        bench::reportText("session: telemetry socket bound", "no", "", "yes", false);
        return bench::exitCode();
    }
    Session s(f);

    // "command" and "takeoff" start the flight and its recording.
    f.cnt.ComPB_Action(0);
    f.cnt.ComPB_Action(kTakeoff);
    s.sent += 2;
    s.entries += 4;
    s.pump();

    std::vector<double> stepMs;
    stepMs.reserve(kSteps);
    QElapsedTimer step;
    for (int k = 1; k <= kSteps; ++k) {
        step.start();
        // The landing below is the last recorded command.
        while (s.recorded < qint64(kRecorded - 1) * k / kSteps)
            s.command();
        while (s.telemetrySent < qint64(kTelemetry) * k / kSteps)
            s.telemetry();
        // Each speed change writes two entries: the change and its "ok".
        while (s.entries + 2 <= qint64(kLogEntries - 2) * k / kSteps)
            s.speedChange();
        s.pump();
        stepMs.push_back(step.nsecsElapsed() / 1e6);
    }
    QElapsedTimer landing;
    landing.start();
    f.cnt.ComPB_Action(kLand);   // ends the recording: the forms are numbered
    s.sent += 1;
    s.entries += 2;
    s.pump();
    const double landMs = landing.nsecsElapsed() / 1e6;
    QTest::qWait(100);   // the last answers and states
    s.pump();

    std::array<QString, record::flightplan::kForms> recordedTexts;
    for (int i = 0; i < record::flightplan::kForms; ++i)
        recordedTexts[i] = f.rec.MjText(i);
    QElapsedTimer file;
    file.start();
    const bool saved = MainMenuBar::instance().choose(QStringLiteral("FileRecSave"));
    const double saveMs = file.nsecsElapsed() / 1e6;
    for (int i = 0; i < record::flightplan::kForms; ++i)
        f.rec.setMjText(i, QString());
    file.restart();
    const bool opened = MainMenuBar::instance().choose(QStringLiteral("RecOpen"));
    QCoreApplication::processEvents();
    const double openMs = file.nsecsElapsed() / 1e6;
    bool same = saved && opened;
    // The file keeps the line end in front of each separator: each form but
    // the last comes back with one more.
    for (int i = 0; i < record::flightplan::kForms; ++i)
        same = same
               && f.rec.MjText(i) == recordedTexts[i] + (i + 1 < record::flightplan::kForms ? "\r\n" : "");
    const double totalS = total.nsecsElapsed() / 1e9;
    const double peakMb = proc::statusKiB(0, "VmHWM:") / 1024.0;

    // What the windows show at the end.
    const QString log = f.cnt.logText();
    QStringList shown;
    for (int i = 0; i < kLastLabels.size(); ++i)
        shown << QString(f.cnt.StaLv[telemetry::kFirstLabel + i]->text()).replace(QStringLiteral("\r\n"),
                                                                                   QStringLiteral("\n"));
    const bool labels = shown == kLastLabels;
    if (!labels)
        std::printf("labels shown: %s\n", qPrintable(shown.join(QStringLiteral(" | "))));
    const qsizetype planLines = recordedTexts[0].count(QStringLiteral("\r\n"));
    const double planKb = QFile(planPath).size() / 1024.0;

    std::printf("recorded commands: %d, log entries: %d (%lld lines, %lld characters)\n", s.recorded, s.entries,
                static_cast<long long>(log.count(u'\n') + 1), static_cast<long long>(log.size()));
    std::printf("telemetry datagrams: %d; commands sent %d, arrived %d\n", s.telemetrySent, s.sent, s.arrived);
    std::printf("flight plan: %lld lines in the command list, %.0f KB; saved in %.1f ms, opened in %.1f ms\n",
                static_cast<long long>(planLines), planKb, saveMs, openMs);
    // A cost that grows with the log, the forms or the labels shows as a
    // last tenth dearer than the first.
    double firstTenth = 0;
    double lastTenth = 0;
    for (int k = 0; k < kSteps / 10; ++k) {
        firstTenth += stepMs[size_t(k)];
        lastTenth += stepMs[size_t(kSteps - 1 - k)];
    }
    std::printf("portions of the session: first tenth %.0f ms, last tenth %.0f ms; landing %.1f ms\n", firstTenth,
                lastTenth, landMs);
    std::printf("total %.1f s, peak memory %.0f MB\n", totalS, peakMb);

    bench::report("session: every command reached the drone", s.arrived - s.own, 0, "datagrams",
                  "= " + std::to_string(s.sent), s.arrived - s.own == s.sent);
    // Each "ok" ends a log line; a line may hold several commands, as
    // answers follow a few commands sent in a row.
    qsizetype answered = 0;
    for (QStringView line : QStringView(log).split(u'\n'))
        answered += line.trimmed().endsWith(u"ok");
    bench::report("session: every \"ok\" in the log", double(answered), 0, "answers",
                  "= " + std::to_string(s.oks - s.own), answered == s.oks - s.own);
    bench::reportText("session: labels show the last state", labels ? "yes" : "no", "", "yes", labels);
    bench::reportText("session: flight plan opened as saved", same ? "yes" : "no", "", "yes", same);
    bench::atMost("session: total time", totalS, 1, "s", kTotalS);
    bench::atMost("session: peak memory", peakMb, 0, "MB", kPeakMb);
    bench::atMost("session: last/first tenth of the session", lastTenth / firstTenth, 2, "", kGrowth);
    // Landing numbers the lines of five forms at once, while the user waits.
    bench::atMost("session: landing after 20000 commands", landMs, 0, "ms", kLandingMs);
    dialogs::setSaveDialog({});
    dialogs::setOpenDialog({});
    return bench::exitCode();
}
