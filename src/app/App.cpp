#include "app/App.h"

#include "app/MainMenuBar.h"
#include "app/Placement.h"
#include "common/Console.h"
#include "input/Gamepads.h"
#include "input/Pilot.h"
#include "link/CommandPath.h"
#include "link/DroneLink.h"
#include "link/QueryWatch.h"
#include "link/SafetySettings.h"
#include "plan/DroneRules.h"
#include "plan/PlanCheck.h"
#include "record/FlightArchive.h"
#include "record/Player.h"
#include "record/Recovery.h"
#include "ui/FileTypes.h"
#include "ui/controller/CntWin.h"
#include "ui/flightpath/FlightPathWin.h"
#include "ui/recplay/RecWin.h"
#include "ui/review/ReviewWin.h"
#include "ui/sticks/SticksWin.h"
#include "ui/telemetry/TelemetryWin.h"
#include "ui/video/VideoWin.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// The drone link and the road of every command: made before the first
// window that needs them, handed to each window as it is made.
struct Drone {
    DroneLink link;
    CommandPath path{link};
    // The drone's answer to "sdk?": the plan is checked for its version.
    QueryWatch sdkAnswer{path, QStringLiteral("sdk?")};
};
std::unique_ptr<Drone> gDrone;

Drone &drone()
{
    if (!gDrone) {
        gDrone = std::make_unique<Drone>();
        QObject::connect(&gDrone->sdkAnswer, &QueryWatch::answered, &gDrone->path, [](const QString &text) {
            if (const auto sdk = plan::sdkFromAnswer(text))
                App::FollowDroneSdk(*sdk);
        });
        App::ApplySafetySettings();
    }
    return *gDrone;
}

// Flying with a gamepad or the keys: the pads' reader (a thread of its
// own) and the pilot, made with the Sticks window and kept after it is
// closed, since a pad may still fly.
struct Flying {
    input::Gamepads pads;
    input::Pilot pilot;
    explicit Flying(const QString &settingsFile) : pilot(drone().path, settingsFile) {}
};
std::unique_ptr<Flying> gFlying;
::SticksWin *gSticksWin = nullptr;
QString gSticksSettingsFile;

::CntWin *gCntWin = nullptr;
bool gEndedFromOutside = false;
::RecWin *gRecWin = nullptr;
::FlightPathWin *gFlightPathWin = nullptr;
::TelemetryWin *gTelemetryWin = nullptr;
::VideoWin *gVideoWin = nullptr;
::ReviewWin *gReviewWin = nullptr;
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

// The controller's opening may want the Record & Play window beside it,
// and its closing ends a playback first and the Record & Play window last.
void followClosing(::CntWin &cnt)
{
    QObject::connect(&cnt, &::CntWin::playerFolderFound, &cnt, [] {
        App::Show(App::RecWin());
        App::PlaceRecWin();
    });
    QObject::connect(&cnt, &::CntWin::closing, &cnt, [] {
        if (App::hasRecWin())
            App::RecWin().endPlayback();
    });
    // A second stop request once the landing has left ends the program at
    // once; until then requests are the first one's.
    QObject::connect(&cnt, &::CntWin::landingSent, &cnt, [] { console::stopAnswered(); });
    QObject::connect(&cnt, &::CntWin::closed, &cnt, [] {
        ::RecWin &recWin = App::RecWin();
        // The flight the forms hold stays in the Flights folder.
        recWin.keepFlight();
        // A clean exit: the recording's recovery file is not wanted, unless
        // a save still waits for its file (its last attempts, made as the
        // window goes, may fail; the recovery file then still holds the
        // forms), or the program was told to end from outside (a signal,
        // logging off): the user did not choose to leave the recording.
        if (gEndedFromOutside)
            recWin.recovery().writeNow();
        else if (!recWin.saveWaiting())
            recWin.recovery().discard();
        recWin.allowClose();
        recWin.close();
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

// The pads' findings go to the pilot; their "streamon" and "streamoff" to
// the controller's own handlers, which start and end the video player too.
void followPads(Flying &flying)
{
    input::Pilot *pilot = &flying.pilot;
    QObject::connect(&flying.pads, &input::Gamepads::padAttached, pilot, &input::Pilot::padAttached);
    QObject::connect(&flying.pads, &input::Gamepads::padDetached, pilot, &input::Pilot::padDetached);
    QObject::connect(&flying.pads, &input::Gamepads::padInput, pilot, &input::Pilot::padInput);
    QObject::connect(&flying.pads, &input::Gamepads::padAnswered, pilot, &input::Pilot::padAnswered);
    QObject::connect(pilot, &input::Pilot::streamWanted, pilot, [](bool on) {
        if (on)
            App::CntWin().StreamOnPM_Action();
        else
            App::CntWin().StreamOffPB_Action();
    });
}

} // namespace

::SticksWin &App::SticksWin()
{
    if (!gSticksWin) {
        gFlying = std::make_unique<Flying>(gSticksSettingsFile);
        followPads(*gFlying);
        gSticksWin = new ::SticksWin(gFlying->pilot, gFlying->pads, drone().link.sticks());
        gFlying->pads.start();
    }
    return *gSticksWin;
}

bool App::hasSticksWin()
{
    return gSticksWin != nullptr;
}

input::Pilot *App::pilot()
{
    return gFlying ? &gFlying->pilot : nullptr;
}

input::Gamepads *App::gamepads()
{
    return gFlying ? &gFlying->pads : nullptr;
}

void App::setSticksSettingsFile(const QString &file)
{
    gSticksSettingsFile = file;
}

::CntWin &App::CntWin()
{
    if (!gCntWin) {
        // Known before the open handlers run: they may reach the window.
        gCntWin = new ::CntWin(drone().path, programFolder());
        MainMenuBar::instance().reachFrom(*gCntWin);   // Ctrl+O without a menu bar
        followFlights(*gCntWin);
        followClosing(*gCntWin);
        gCntWin->open();
        gCntWin->show();
    }
    return *gCntWin;
}

::RecWin &App::RecWin()
{
    if (!gRecWin) {
        gRecWin = new ::RecWin(drone().path, MainMenuBar::instance(), recoveryFolder(),
                               record::flightsFolderBeside(::CntWin::flightLogFolder()));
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
        // Its "Open..." opens a flight plan as File > Open does.
        QObject::connect(gFlightPathWin, &::FlightPathWin::openPlanRequested, gFlightPathWin,
                         [] { _RecOpen_Action(0); });
        // The fence holds the drone by the limits shown there.
        QObject::connect(gFlightPathWin, &::FlightPathWin::checkSettingsChanged, gFlightPathWin,
                         [] { ApplySafetySettings(); });
    }
    return *gFlightPathWin;
}

void App::ApplySafetySettings()
{
    DroneLink &link = drone().link;
    const auto kept = dialogs::settings();
    link.setTakeoffCheck(safety::loadTakeoffCheck(*kept));
    link.setFence(safety::loadFenceOn(*kept) ? std::optional(plan::loadCheckSettings()) : std::nullopt);
}

void App::FollowDroneSdk(plan::Sdk sdk)
{
    // The window keeps its choice with the ceiling and room; without the
    // window, the kept choice is changed for when it opens (and for
    // flitbench-play --check).
    if (hasFlightPathWin()) {
        FlightPathWin().followDroneSdk(sdk);
        return;
    }
    plan::CheckSettings settings = plan::loadCheckSettings();
    settings.sdk = sdk;
    plan::saveCheckSettings(settings);
    ApplySafetySettings();
}

bool App::hasFlightPathWin()
{
    return gFlightPathWin != nullptr;
}

::TelemetryWin &App::TelemetryWin()
{
    if (!gTelemetryWin)
        gTelemetryWin = new ::TelemetryWin(::CntWin::flightLogFolder());
    return *gTelemetryWin;
}

bool App::hasTelemetryWin()
{
    return gTelemetryWin != nullptr;
}

namespace {
// "Flitbench" in one of the user's folders (pictures, videos).
QString flitbenchFolder(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Flitbench"));
}
} // namespace

::VideoWin &App::VideoWin()
{
    if (!gVideoWin) {
        const auto folder = flitbenchFolder;
        VideoWinSetup setup;
        setup.picturesFolder = folder(QStandardPaths::PicturesLocation);
        setup.videosFolder = folder(QStandardPaths::MoviesLocation);
        // A recording names the flight under way and its place on its clock.
        setup.flight = [] {
            const ::CntWin::FlightMark mark = CntWin().flightMark();
            video::RecordingTags tags;
            tags.flightLog = QFileInfo(mark.logPath).fileName();
            tags.flightStartUs = mark.startMs < 0 ? -1 : mark.startMs * 1000;
            return tags;
        };
        gVideoWin = new ::VideoWin(setup);
        CntWin().setVideoWin(gVideoWin);
    }
    return *gVideoWin;
}

bool App::hasVideoWin()
{
    return gVideoWin != nullptr;
}

::ReviewWin &App::ReviewWin()
{
    if (!gReviewWin) {
        gReviewWin = new ::ReviewWin({::CntWin::flightLogFolder(), flitbenchFolder(QStandardPaths::MoviesLocation)});
    }
    return *gReviewWin;
}

bool App::hasReviewWin()
{
    return gReviewWin != nullptr;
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
    delete gSticksWin;
    gSticksWin = nullptr;
    delete gReviewWin;
    gReviewWin = nullptr;
    gFlying.reset();
    gDrone.reset();
    gEndedFromOutside = false;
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
    OfferRecovery();
}

namespace {
QString gRecoveryFolder;
App::RecoveryQuestion gRecoveryQuestion;
} // namespace

QString App::recoveryFolder()
{
    return gRecoveryFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                     : gRecoveryFolder;
}

void App::setRecoveryFolder(const QString &folder)
{
    gRecoveryFolder = folder;
}

void App::setRecoveryQuestion(RecoveryQuestion question)
{
    gRecoveryQuestion = std::move(question);
}

namespace {

// The question for one recovery file left behind.
QString recoveryQuestion(const record::Recovered &found, const QString &path)
{
    static const char *const kFormNames[] = {"Original", "MJ", "SR", "QB", "SR Q", "QB Q"};
    QStringList counts;
    for (int i = 0; i < record::kFormCount; ++i) {
        const int lines = record::lineCount(found.texts.value(i));
        counts << QStringLiteral("%1: %2 %3")
                      .arg(QLatin1String(kFormNames[i]))
                      .arg(lines)
                      .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    }
    return QStringLiteral("A recording that was not saved was left behind when a Flitbench ended badly, "
                          "written on %1 at %2.\n\n%3\n\nRestore it into the Record & Play window?\n\n"
                          "No keeps it as a file in\n%4")
        .arg(found.writtenAt.toString(QStringLiteral("yyyy-MM-dd")),
             found.writtenAt.toString(QStringLiteral("HH:mm:ss")), counts.join(u'\n'),
             QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

} // namespace

bool App::OfferRecovery()
{
    ::RecWin &window = RecWin();
    // Only files whose program is gone: a Flitbench running beside this
    // one holds its own, and this one holds each file while it asks.
    for (std::unique_ptr<record::RecoveryFile> &file : record::RecoveryFile::leftBehind(recoveryFolder())) {
        const std::optional<record::Recovered> found = record::readRecovery(file->path());
        if (!found)
            continue;
        const QString text = recoveryQuestion(*found, file->path());
        const bool restore = gRecoveryQuestion
                                 ? gRecoveryQuestion(text)
                                 : QMessageBox::question(&window, QStringLiteral("Flitbench"), text,
                                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
                                       == QMessageBox::Yes;
        if (!restore) {
            record::setAside(file->path(), found->writtenAt);
            continue;
        }
        // As opening a file does; the forms stay unsaved, and the file
        // keeps them, as this program's own now, until they are saved.
        for (int i = 0; i < int(found->texts.size()); ++i)
            window.setMjText(i, found->texts[i]);
        window.recovery().adopt(std::move(file));
        // A flight like any other from now on: kept before it is replaced.
        window.archive().began(found->writtenAt);
        // One recording fits the forms: any other waits for the next start.
        return true;
    }
    return false;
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

namespace {

// Keeps where the user puts one of the windows beside the controller, in
// the settings under its key, from its first placing on.
class FrameKeeper : public QObject {
public:
    FrameKeeper(const QString &key, QWidget &window) : QObject(&window), mKey(key), mWindow(window)
    {
        window.installEventFilter(this);
    }
    QString settingsKey() const { return QStringLiteral("windows/") + mKey; }
    bool placed = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (placed && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            dialogs::settings()->setValue(settingsKey(), QRect(mWindow.pos(), mWindow.size()));
        return false;
    }

private:
    QString mKey;
    QWidget &mWindow;
};

QList<QRect> freeAreas()
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}

} // namespace

void App::ShowBeside(QWidget &window, const QString &key)
{
    // (FrameKeeper has no meta-object of its own: findChild cannot tell it.)
    FrameKeeper *keeper = nullptr;
    for (QObject *child : window.children()) {
        if (auto *k = dynamic_cast<FrameKeeper *>(child))
            keeper = k;
    }
    if (!keeper)
        keeper = new FrameKeeper(key, window);
    if (keeper->placed) {
        Show(window);
        return;
    }
    // The frame's size is known once the window is shown.
    Show(window);
    const QSize frameExtra = window.frameGeometry().size() - window.size();
    const QRect kept = dialogs::settings()->value(keeper->settingsKey()).toRect();
    if (kept.isValid()) {
        // Where the user left it, wholly on a screen of this computer.
        window.resize(kept.size());
        window.move(placement::ontoScreens({kept.topLeft(), kept.size() + frameExtra}, freeAreas()).topLeft());
    } else if (gCntWin) {
        // Beside or below the controller, never over it, over the other
        // windows beside it as little as it can.
        QList<QRect> others;
        for (QWidget *w : {static_cast<QWidget *>(gRecWin), static_cast<QWidget *>(gFlightPathWin),
                           static_cast<QWidget *>(gTelemetryWin), static_cast<QWidget *>(gVideoWin),
                           static_cast<QWidget *>(gSticksWin), static_cast<QWidget *>(gReviewWin)}) {
            if (w && w != &window && w->isVisible())
                others << w->frameGeometry();
        }
        const QScreen *screen = gCntWin->screen();
        const QRect free = screen ? screen->availableGeometry() : QRect();
        if (!free.isEmpty()) {
            // On a small screen it opens smaller rather than over the
            // controller, as long as its controls still fit.
            const QSize minimum = window.minimumSizeHint().expandedTo(window.minimumSize()) + frameExtra;
            const QRect frame = placement::frameForNewWindow(gCntWin->frameGeometry(), others,
                                                             window.frameGeometry().size(), minimum, free);
            window.resize(frame.size() - frameExtra);
            window.move(frame.topLeft());
        }
    }
    // Moved into place: in front and active again.
    window.raise();
    window.activateWindow();
    keeper->placed = true;
}

bool App::_WindowFlightPath_Action()
{
    ShowBeside(FlightPathWin(), QStringLiteral("FlightPath"));
    return true;
}

bool App::_WindowTelemetry_Action()
{
    ShowBeside(TelemetryWin(), QStringLiteral("Telemetry"));
    return true;
}

bool App::_WindowVideo_Action()
{
    ShowBeside(VideoWin(), QStringLiteral("Video"));
    return true;
}

bool App::_WindowSticks_Action()
{
    ShowBeside(SticksWin(), QStringLiteral("Sticks"));
    return true;
}

bool App::_WindowReview_Action()
{
    ShowBeside(ReviewWin(), QStringLiteral("Review"));
    return true;
}

void App::ReviewFlight(const QString &path)
{
    _WindowReview_Action();
    ReviewWin().openFlight(QFileInfo(path).absoluteFilePath());
}

void App::EndFromOutside()
{
    if (std::exchange(gEndedFromOutside, true))
        return;
    if (gCntWin) {
        gCntWin->close();
    } else {
        console::stopAnswered();
        QCoreApplication::quit();
    }
}

QString App::programFolder()
{
    return gProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : gProgramFolder;
}

void App::setProgramFolder(const QString &folder)
{
    gProgramFolder = folder;
}

QCommandLineOption reviewOption()
{
    return QCommandLineOption(QStringLiteral("review"),
                              QStringLiteral("Opens the Flight Review window on a flight log or recording."),
                              QStringLiteral("file"));
}

int runFlitbench(int argc, char **argv)
{
    // Qt 6 supports high-DPI displays by itself: logical pixels throughout.
    App app(argc, argv);
    App::setApplicationName(QStringLiteral("Flitbench"));
    // Where the Flight Path window keeps its ceiling and room between runs.
    App::setOrganizationName(QStringLiteral("Flitbench"));
    App::AddMenuHandlers();
    MainMenuBar::instance().useKeptLanguage();
    // Ctrl+C, a termination request or a closed terminal, and logging off
    // or shutting down, end the program as closing the controller does:
    // the landing, the recording kept for the next start.
    console::onStopRequest(app, [] {
        console::answerGoesOn();
        App::EndFromOutside();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager &) { App::EndFromOutside(); });
    // The flight to review, if one is named; other arguments are left as
    // they were (main() has answered --help and --version).
    QCommandLineParser options;
    const QCommandLineOption review = reviewOption();
    options.addOption(review);
    options.parse(QCoreApplication::arguments());
    QTimer::singleShot(0, &app, [flight = options.value(review)] {
        App::Event_Open();
        if (!flight.isEmpty())
            App::ReviewFlight(flight);
    });
    const int result = App::exec();
    App::DestroyWindows();
    return result;
}
