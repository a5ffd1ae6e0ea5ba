#include "app/App.h"

#include "app/MainMenuBar.h"
#include "app/Placement.h"
#include "link/DroneLink.h"
#include "record/Player.h"
#include "ui/controller/CntWin.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/telemetry/TelemetryWin.h"
#include "ui/video/VideoWin.h"

#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

namespace {

::CntWin *gCntWin = nullptr;
::RecWin *gRecWin = nullptr;
::FlightPathWin *gFlightPathWin = nullptr;
::TelemetryWin *gTelemetryWin = nullptr;
::VideoWin *gVideoWin = nullptr;
QString gProgramFolder;

} // namespace

App::App(int &argc, char **argv) : QApplication(argc, argv) {}

namespace {

// A drone's position over a mission pad, when its state holds one (the
// window keeps only the pad ids that come with a position).
void showMeasuredPosition(::FlightPathWin &window, const telemetry::KeyTable &state)
{
    bool okPad = false, okX = false, okY = false, okZ = false;
    const int pad = state.value(QStringLiteral("mid")).toInt(&okPad);
    const double x = state.value(QStringLiteral("x")).toDouble(&okX);
    const double y = state.value(QStringLiteral("y")).toDouble(&okY);
    const double z = state.value(QStringLiteral("z")).toDouble(&okZ);
    if (okPad && okX && okY && okZ)
        window.addMeasuredPosition(pad, x, y, z);
}

// The windows beside the controller follow its flights: the plots from the
// first Connect on (the Telemetry window is made then, hidden), the
// measured track while the Flight Path window is open.
void followFlights(::CntWin &cnt)
{
    QObject::connect(&cnt, &::CntWin::flightStarted, &cnt, [](qint64 startMs) {
        App::TelemetryWin().beginFlight(startMs);
        if (App::hasFlightPathWin())
            App::FlightPathWin().clearMeasuredTrack();
    });
    QObject::connect(&cnt.link(), &DroneLink::stateReceived, &cnt, [](const DroneState &state) {
        if (App::hasTelemetryWin())
            App::TelemetryWin().addState(state.receivedMs, state.keys);
        if (App::hasFlightPathWin())
            showMeasuredPosition(App::FlightPathWin(), state.keys);
        if (App::hasVideoWin())
            App::VideoWin().showState(state.keys);
    });
}

// The Flight Path window marks the step a playback is flying.
void followPlayback(::FlightPathWin &window, record::Player &player)
{
    QObject::connect(&player, &record::Player::started, &window, &::FlightPathWin::playbackStarted);
    QObject::connect(&player, &record::Player::sent, &window, [&window, &player](int step) {
        window.playbackStep(player.schedule().at(step).line, player.dueMs(step));
    });
    QObject::connect(&player, &record::Player::finished, &window, &::FlightPathWin::playbackStopped);
    QObject::connect(&player, &record::Player::stopped, &window, &::FlightPathWin::playbackStopped);
}

} // namespace

::CntWin &App::CntWin()
{
    if (!gCntWin) {
        // Known before the open handlers run: they may reach the window.
        gCntWin = new ::CntWin();
        MainMenuBar::instance().reachFrom(*gCntWin);   // Ctrl+O without a menu bar
        followFlights(*gCntWin);
        gCntWin->open();
        gCntWin->show();
    }
    return *gCntWin;
}

::RecWin &App::RecWin()
{
    if (!gRecWin) {
        gRecWin = new ::RecWin();
        gRecWin->show();
    }
    return *gRecWin;
}

::FlightPathWin &App::FlightPathWin()
{
    if (!gFlightPathWin) {
        // Choosing a problem shows its line on the "Original" tab.
        gFlightPathWin = new ::FlightPathWin(*RecWin().MjEF[0], [] { RecWin().MJType->setCurrentIndex(0); });
        followPlayback(*gFlightPathWin, RecWin().player());
    }
    return *gFlightPathWin;
}

bool App::hasFlightPathWin()
{
    return gFlightPathWin != nullptr;
}

::TelemetryWin &App::TelemetryWin()
{
    if (!gTelemetryWin)
        gTelemetryWin = new ::TelemetryWin();
    return *gTelemetryWin;
}

bool App::hasTelemetryWin()
{
    return gTelemetryWin != nullptr;
}

::VideoWin &App::VideoWin()
{
    if (!gVideoWin) {
        const auto folder = [](QStandardPaths::StandardLocation location) {
            return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Flitbench"));
        };
        gVideoWin = new ::VideoWin({folder(QStandardPaths::PicturesLocation), folder(QStandardPaths::MoviesLocation)});
        CntWin().setVideoWin(gVideoWin);
    }
    return *gVideoWin;
}

bool App::hasVideoWin()
{
    return gVideoWin != nullptr;
}

bool App::hasCntWin()
{
    return gCntWin != nullptr;
}

bool App::hasRecWin()
{
    return gRecWin != nullptr;
}

void App::DestroyWindows()
{
    // It follows a text area of the Record & Play window: it goes first.
    delete gFlightPathWin;
    gFlightPathWin = nullptr;
    delete gCntWin;
    gCntWin = nullptr;
    delete gRecWin;
    gRecWin = nullptr;
    delete gTelemetryWin;
    gTelemetryWin = nullptr;
    delete gVideoWin;
    gVideoWin = nullptr;
}

void App::Show(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void App::PlaceRecWin()
{
    ::CntWin &c = CntWin();
    ::RecWin &r = RecWin();
    // The windows' frames as the user sees them; move() places a frame.
    const QScreen *screen = c.screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    if (free.isEmpty()) {
        r.move(c.frameGeometry().right() + 1 + placement::kGapPx, c.y());
        return;
    }
    r.move(placement::besideController(c.frameGeometry(), r.frameGeometry().size(), free));
}

void App::Event_Open()
{
    Show(CntWin());
    Show(RecWin());
    PlaceRecWin();
    Show(CntWin());
}

bool App::_WindowControll_Action()
{
    Show(CntWin());
    return true;
}

bool App::_WindowShowRecordAndPlayWindow_Action()
{
    Show(RecWin());
    return true;
}

bool App::_WindowFlightPath_Action()
{
    Show(FlightPathWin());
    return true;
}

bool App::_WindowTelemetry_Action()
{
    Show(TelemetryWin());
    return true;
}

bool App::_WindowVideo_Action()
{
    Show(VideoWin());
    return true;
}

QString App::programFolder()
{
    return gProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : gProgramFolder;
}

void App::setProgramFolder(const QString &folder)
{
    gProgramFolder = folder;
}

int runFlitbench(int argc, char **argv)
{
    // Qt 6 supports high-DPI displays by itself: logical pixels throughout.
    App app(argc, argv);
    App::setApplicationName(QStringLiteral("Flitbench"));
    // Where the Flight Path window keeps its ceiling and room between runs.
    App::setOrganizationName(QStringLiteral("Flitbench"));
    App::AddMenuHandlers();
    QTimer::singleShot(0, &app, [] { App::Event_Open(); });
    const int result = App::exec();
    App::DestroyWindows();
    return result;
}
