// Renders the windows to PNG files: the controller and the Record & Play
// window as they open, the Flight Path window over a short example plan,
// and the Telemetry window over a made-up minute of flight. A quick look at
// the layout without a display. Nothing is sent: the windows are only drawn.
//   snapshot OUTPUT_FOLDER

#include "app/App.h"
#include "ui/controller/CntWin.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/telemetry/TelemetryWin.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

namespace {

const QString kExamplePlan = QStringLiteral(
    "command:WAIT30\r\ntakeoff:WAIT400\r\nforward 100:WAIT150\r\ncw 90:WAIT90\r\nforward 100:WAIT150\r\n"
    "up 50:WAIT120\r\nflip b:WAIT150\r\nrc 0 40 0 20:WAIT120\r\nforward 600:WAIT30\r\nland\r\n");

// A minute of states at 10 a second: climbing, turning, the battery going down.
void feedFlight(TelemetryWin &window)
{
    const qint64 startMs = 1'700'000'000'000;
    window.beginFlight(startMs);
    for (int n = 0; n < 600; ++n) {
        const double t = n / 10.0;
        const telemetry::KeyTable state = {
            {"h", QString::number(int(std::min(120.0, t * 8)))},
            {"tof", QString::number(int(std::min(130.0, t * 8 + 10)))},
            {"bat", QString::number(90 - n / 60)},
            {"pitch", QString::number(int(5 * std::sin(t)))},
            {"roll", QString::number(int(3 * std::cos(t / 2)))},
            {"yaw", QString::number(int(std::fmod(t * 12, 360)) - 180)},
            {"vgx", QString::number(int(10 * std::sin(t / 3)))},
            {"vgy", QString::number(0)},
            {"vgz", QString::number(t < 15 ? -2 : 0)},
            {"templ", QString::number(60 + n / 100)},
            {"temph", QString::number(63 + n / 100)},
            {"baro", QString::number(123.45 + std::min(1.2, t * 0.08), 'f', 2)},
        };
        window.addState(startMs + n * 100, state);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: snapshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;   // no player beside the program
    App::setProgramFolder(folder.path());
    App::Event_Open();
    QCoreApplication::processEvents();
    App::RecWin().setMjText(0, kExamplePlan);
    FlightPathWin &path = App::FlightPathWin();
    App::Show(path);
    path.refresh();
    path.fit();
    TelemetryWin &plots = App::TelemetryWin();
    App::Show(plots);
    feedFlight(plots);
    plots.refresh();
    QCoreApplication::processEvents();
    const bool ok = App::CntWin().grab().save(out.filePath("controller.png"))
                    && App::RecWin().grab().save(out.filePath("record-and-play.png"))
                    && path.grab().save(out.filePath("flight-path.png"))
                    && plots.grab().save(out.filePath("telemetry.png"));
    App::DestroyWindows();
    return ok ? 0 : 1;
}
