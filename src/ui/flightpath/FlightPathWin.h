#pragma once
// The Flight Path window: the "Original" form drawn from above and from the
// side on one scale, the problems the check finds with a summary, the
// ceiling, room and drone's SDK version the check uses, the step being
// played and the measured track. It follows the form's text a short moment
// after each change, so a recording in progress grows on screen without
// slowing the recorder; the form is read as PLAY reads it (a long recorded
// line continued over several paragraphs is one line of the plan).

#include "ui/flightpath/PathView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

class FlightPathWin : public QWidget {
    Q_OBJECT
public:
    // The pause between a change of the form and its redraw; changes within
    // it are drawn together.
    static constexpr int kRedrawDelayMs = 150;
    // How often the marker moves while a playback runs.
    static constexpr int kMarkerPeriodMs = 40;
    // The measured track is redrawn at most this often, however fast
    // states come (30 times a second).
    static constexpr int kTrackRedrawMs = 34;
    static_assert(1000 / kTrackRedrawMs <= 30);

    // original: the "Original" text area, followed and selected in;
    // revealOriginal: shows that area (its tab) before a line is selected.
    explicit FlightPathWin(QPlainTextEdit &original, std::function<void()> revealOriginal = {},
                           QWidget *parent = nullptr);
    ~FlightPathWin() override;

    const plan::FlightPath &path() const { return mScene.path; }
    const plan::CheckResult &result() const { return mResult; }
    const flightview::Scene &scene() const { return mScene; }
    flightview::PathView *topView() const { return mTop; }
    flightview::PathView *sideView() const { return mSide; }
    QListWidget *problemList() const { return mProblems; }
    QLabel *summaryLabel() const { return mSummary; }
    QComboBox *sdkChoice() const { return mSdk; }
    bool redrawPending() const { return mRedraw.isActive(); }

    // Lays the form out and checks it now.
    void refresh();
    // Both views side by side as a PNG or SVG file, by the file's suffix;
    // false when it cannot be written.
    bool exportTo(const QString &file) const;

public slots:
    // From the player: PLAY pressed, a line sent elapsedMs after PLAY, and
    // the end. While a playback runs the plan being played stays drawn:
    // the recorder rewrites the form as the played flight is recorded again.
    void playbackStarted();
    void playbackStep(int lineNumber, qint64 elapsedMs);
    void playbackStopped();
    // A position the drone measured over a mission pad (x, y, z in cm
    // relative to the pad). Only pad ids 1 to 8 come with a position: -1
    // (no pad seen) and -2 (detection off) carry -100, -200 or 0 and are
    // ignored, as are other ids.
    void addMeasuredPosition(int missionPadId, double x, double y, double z);
    void clearMeasuredTrack();
    // The connected drone's SDK version, from its answer to "sdk?"
    // (plan::sdkFromAnswer): the plan is checked for it from now on, and
    // the choice is kept.
    void followDroneSdk(plan::Sdk sdk);
    // Fits the whole path (and the room, when one is set) in both views,
    // on one scale.
    void fit();
    // Ask for a file and export both views.
    void exportPng();
    void exportSvg();

signals:
    // "Open..." was pressed: a flight plan is to be opened into the Record
    // & Play window, as File > Open does.
    void openPlanRequested();
    // The ceiling, the room or the version changed (and are kept): the
    // room fence holds the drone by them from now on.
    void checkSettingsChanged(const plan::CheckSettings &settings);

private:
    void buildControls();
    void followText();
    void showResult();
    void settingsChanged();
    void selectProblemLine(int row);
    void moveMarker();
    void updateViews();
    void fitViews();
    void shareScale(flightview::PathView *from);
    void measuredChanged();
    QString originalText() const;

    QPointer<QPlainTextEdit> mOriginal;
    std::function<void()> mRevealOriginal;
    flightview::Scene mScene;
    QString mText;                 // the form's text that mScene.path lays out
    plan::CheckResult mResult;
    flightview::PathView *mTop = nullptr;
    flightview::PathView *mSide = nullptr;
    QListWidget *mProblems = nullptr;
    QLabel *mSummary = nullptr;
    QDoubleSpinBox *mCeiling = nullptr;
    QComboBox *mSdk = nullptr;
    QCheckBox *mRoom = nullptr;
    QDoubleSpinBox *mRoomEdges[4] = {};   // min x, max x, min y, max y (m)
    QTimer mRedraw;
    QTimer mMarkerTimer;
    QTimer mTrackRedraw;
    bool mPlaying = false;
    bool mFollow = true;           // fit each new path until the user moves a view
    qint64 mStepAtMs = 0;          // schedule time of the last played step
    QElapsedTimer mSinceStep;
};
