#pragma once
// The Record & Play window: the recorded flight in six text forms, one
// per tab, with PLAY and STOP and the playback timer.
//
// The layout and the event bindings live in RecWin.cpp, the handlers
// beside it; the recorder, the play queue and the flight plan format in
// src/record/.

#include "record/FlightArchive.h"
#include "record/Player.h"
#include "record/Recorder.h"
#include "record/Recovery.h"
#include "ui/recplay/TextAreaForms.h"

#include <QMainWindow>
#include <array>
#include <memory>

class CommandPath;
namespace ui {
class Menus;
}
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

class RecWin : public QMainWindow {
    Q_OBJECT
public:
    // Played commands take the whole road of a command along `path`, and
    // every command handed over there is recorded; the window shows
    // `menus` in its menu bar and answers their save and export items;
    // unsaved forms are kept in a recovery file of this program's own in
    // recoveryFolder (none when empty), and every recorded flight in
    // flightsFolder (none when empty: record::FlightArchive).
    RecWin(CommandPath &path, ui::Menus &menus, const QString &recoveryFolder,
           const QString &flightsFolder = QString());
    ~RecWin() override;

    // ---- controls, in creation order --------------------------------
    QTabWidget *MJType = nullptr;
    std::array<QPlainTextEdit *, 6> MjEF{};
    std::array<QLabel *, 6> MjLv{};
    QPushButton *PlayBB = nullptr;
    QTimer *PlayTimer = nullptr;
    QPushButton *StopBB = nullptr;

    // ---- the six text forms, CR LF line ends --------------------------
    QString MjText(int i) const;
    void setMjText(int i, const QString &text);
    std::array<QString, record::kFormCount> formTexts() const;

    // ---- recorder ---------------------------------------------------
    void CreateIJList(const QString &c, const QString &a);
    bool isRecording() const { return mRecorder->mIsRec; }

    // ---- playback ---------------------------------------------------
    bool mIsPlay = false;        // PLAY shows "PAUSE": a playback runs
    record::Player &player() { return *mPlayer; }

    void PlayBB_Action();
    void PlayTimer_Action();
    void StopBB_Action();
    void MjEF_TextChange(int index);
    // Stops a running playback where it is: nothing queued leaves any more.
    void haltPlayback();
    // Halts playback for good: the program is closing, and PLAY stays
    // disabled whatever the text areas hold.
    void endPlayback();

    // ---- flight plan file -------------------------------------------
    bool _FileRecSave_Action(int index);
    // File > Export as Python...: the "Original" form as a Python program.
    bool _FileExportPython_Action();
    // The forms were set from a flight plan file the user opened.
    void formsOpened();
    // A flight plan save waits to try again for a file another program holds.
    bool saveWaiting() const;
    // What keeps the unsaved forms through a crash.
    record::RecoveryKeeper &recovery() { return *mRecovery; }
    // What keeps every recorded flight, and keeping the one the forms hold
    // now (before they are replaced: an Open, a quit).
    record::FlightArchive &archive() { return mArchive; }
    void keepFlight();
    void AddMenuHandlers(ui::Menus &menus);

    // Lets the application close the window; the user cannot.
    void allowClose() { mMayClose = true; }

signals:
    // Every command handed to the recorder, after it was recorded.
    void handedOver(const QString &c, const QString &a);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void bindEvents();
    void showTab(int index);
    void showStopped();

    CommandPath &mPath;
    std::unique_ptr<record::TextAreaForms> mForms;
    std::unique_ptr<record::Recorder> mRecorder;
    record::Player *mPlayer = nullptr;   // drives PlayTimer
    record::RecoveryKeeper *mRecovery = nullptr;
    record::FlightArchive mArchive;
    bool mMayClose = false;
    bool mPlayEnded = false;     // endPlayback() was called
};
