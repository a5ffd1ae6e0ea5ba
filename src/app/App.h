#pragma once
// The application object: start-up, the single-instance windows and
// the application's menu handlers.

#include <QApplication>
#include <QCommandLineOption>
#include <QString>

#include <functional>

class CntWin;
class FlightPathWin;
class RecWin;
class ReviewWin;
class SticksWin;
class TelemetryWin;
class VideoWin;
namespace plan {
enum class Sdk;
}
namespace input {
class Gamepads;
class Pilot;
}

class App : public QApplication {
    Q_OBJECT
public:
    App(int &argc, char **argv);

    // The one controller window and the one Record & Play window, created
    // on first use.
    static ::CntWin &CntWin();
    static ::RecWin &RecWin();
    static bool hasCntWin();
    static bool hasRecWin();
    // The one Flight Path window, created hidden on first use; it follows
    // the Record & Play window's "Original" form.
    static ::FlightPathWin &FlightPathWin();
    static bool hasFlightPathWin();
    // The one Telemetry window, created hidden on first use: the drone
    // link feeds it from the first Connect on, shown or not.
    static ::TelemetryWin &TelemetryWin();
    static bool hasTelemetryWin();
    // The one Video window, created on first use with the folders for
    // snapshots and recordings; the controller hands it the stream while
    // it is shown, and the drone link its states.
    static ::VideoWin &VideoWin();
    static bool hasVideoWin();
    // The one Flight Review window, made on first use with the folders of
    // the flight logs and the recordings.
    static ::ReviewWin &ReviewWin();
    static bool hasReviewWin();
    // The one Sticks window, made on first use with the gamepads' reader
    // and the pilot that flies with them and the keys.
    static ::SticksWin &SticksWin();
    static bool hasSticksWin();
    // The pilot, once the Sticks window made it; nullptr before.
    static input::Pilot *pilot();
    static input::Gamepads *gamepads();
    // Where the pilot keeps its settings (an INI file); empty: the
    // application's settings. Tests set it before the window is made.
    static void setSticksSettingsFile(const QString &file);
    // Deletes the windows without running any handler; for tests that
    // need fresh ones.
    static void DestroyWindows();

    // Shows a window, brings it to the front and activates it.
    static void Show(QWidget &window);
    // The same for a window beside the controller (Flight Path, Telemetry,
    // Video...): the first time in a run it goes where the user left it
    // last (the settings keep it under `key`), wholly on a screen, or, the
    // very first time, beside or below the controller, never over it.
    static void ShowBeside(QWidget &window, const QString &key);

    // The start-up's open handler: shows both windows, places the Record &
    // Play window beside the controller and brings the controller in front.
    static void Event_Open();
    // Places RecWin 8 units right of CntWin's frame, tops aligned, then
    // moves it as little as needed to be wholly on CntWin's screen
    // (placement::besideController).
    static void PlaceRecWin();

    // Application-wide menu handlers, bound by item name.
    static void AddMenuHandlers();
    static bool _WindowControll_Action();
    static bool _WindowShowRecordAndPlayWindow_Action();
    static bool _WindowFlightPath_Action();
    static bool _WindowTelemetry_Action();
    static bool _WindowVideo_Action();
    static bool _WindowSticks_Action();
    static bool _WindowReview_Action();
    // Shows the Flight Review window with the flight of a flight log or
    // recording (`Flitbench --review FILE`).
    static void ReviewFlight(const QString &path);
    static bool _WindowFence_Action();
    static bool _WindowEnforceChecks_Action();
    // The fence and the check before takeoff as the settings keep them,
    // handed to the drone link.
    static void ApplySafetySettings();
    static bool _RecOpen_Action(int index);
    // Opens a flight plan file into the Record & Play window (File > Open
    // after its dialog); a flight the program kept (File > Recent Flights)
    // comes back byte for byte. False when it was not opened.
    static bool OpenFlightPlan(QWidget *parent, const QString &path, bool kept = false);
    // How many flights File > Recent Flights lists.
    static constexpr int kRecentFlights = 10;

    // The program is told to end from outside (a signal, logging off,
    // shutting down): the controller closes as if the user closed it, and
    // the recording stays in the recovery file.
    static void EndFromOutside();

    // The connected drone told its SDK version (its answer to "sdk?"):
    // the Flight Path window checks the plan for it from now on.
    static void FollowDroneSdk(plan::Sdk sdk);

    // The recordings left unsaved by Flitbenches that ended badly (never
    // the file of one still running): for each, newest first, the user is
    // asked once whether to restore it into the forms (yes: the file
    // becomes this program's recovery file) or to keep it aside as a file
    // (no). Stops at the first restored; true then.
    static bool OfferRecovery();
    // Where the unsaved recordings are kept: the program's data folder;
    // tests point it elsewhere and answer the question themselves.
    static QString recoveryFolder();
    static void setRecoveryFolder(const QString &folder);
    using RecoveryQuestion = std::function<bool(const QString &text)>;
    static void setRecoveryQuestion(RecoveryQuestion question);

    // The folder that holds the program; tests point it elsewhere.
    static QString programFolder();
    static void setProgramFolder(const QString &folder);
};

// `--review FILE`: the Flight Review window opens on that flight.
QCommandLineOption reviewOption();

// The whole program: what main() runs.
int runFlitbench(int argc, char **argv);
