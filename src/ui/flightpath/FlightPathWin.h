#pragma once
// The Flight Path window: the "Original" form drawn from above and from the
// side, the problems the check finds with a summary, the ceiling and room
// the check uses, the step being played and the measured track. It follows
// the form's text a short moment after each change, so a recording in
// progress grows on screen without slowing the recorder.

#include "ui/flightpath/PathView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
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
    // relative to the pad; pad ids 1 to 8, or -2). Other ids are ignored.
    void addMeasuredPosition(int missionPadId, double x, double y, double z);
    void clearMeasuredTrack();
    // Fits the whole path in both views.
    void fit();
    // Ask for a file and export both views.
    void exportPng();
    void exportSvg();

private:
    void buildControls();
    void followText();
    void showResult();
    void settingsChanged();
    void selectProblemLine(int row);
    void moveMarker();
    void updateViews();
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
    QCheckBox *mRoom = nullptr;
    QDoubleSpinBox *mRoomEdges[4] = {};   // min x, max x, min y, max y (m)
    QTimer mRedraw;
    QTimer mMarkerTimer;
    bool mPlaying = false;
    bool mFollow = true;           // fit each new path until the user moves a view
    qint64 mStepAtMs = 0;          // schedule time of the last played step
    QElapsedTimer mSinceStep;
};
