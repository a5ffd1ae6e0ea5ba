#pragma once
// The Telemetry window: the drone's state as curves against time, one
// plot per group of quantities (height, battery, attitude, speed,
// temperature, barometer) on a shared time axis, live while flying or
// from a saved flight log.
//
// The window only shows: the drone link feeds it (beginFlight at Connect,
// addState per state datagram) beside the flight log writer, which it
// knows nothing of. States are kept whether the window is shown or not,
// so opening it mid-flight or afterwards shows the whole flight. Redraws
// run on a timer while the window is shown, kRedrawIntervalMs after new
// data, and draw only the points that fit the plots' pixels: about one
// per pixel across, however long the flight.
//
// Controls (found by object name): "open" a saved log, "exportPng" the
// plots as an image, "exportCsv" the rows of the stretch shown, "live"
// back to the live flight after opening a log (or while one is read),
// "pause" (checkable: the time axis stays where it is while states keep
// arriving), "whole" to see the whole flight as it grows, and the scroll
// bar "scroll" under the plots. The mouse over a plot shows the crosshair
// on every plot, its time ("readout", in the row of buttons) and the
// values at that moment on each plot's title line; the wheel zooms the
// time axis, a drag scrolls it. Each of these has a place of its own, so
// nothing the mouse does changes the window's size.
//
// A saved log is read on a worker thread (flightlog::LogLoader) while a
// progress bar ("progress") moves: the windows' thread, which also paces
// the sticks and the playback, never waits for the file.

#include "flightlog/Columns.h"
#include "flightlog/Flight.h"
#include "flightlog/LogLoader.h"
#include "flightlog/TimeView.h"
#include "link/TelemetryDecoder.h"
#include "ui/telemetry/PlotStack.h"

#include <QList>
#include <QWidget>
#include <array>
#include <memory>

class PlotView;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTimer;

class TelemetryWin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawIntervalMs = 100;
    // The width of the pixel columns whose lowest and highest point a
    // curve shows (Series::pointsToDraw()).
    static constexpr int kPixelsPerColumn = PlotStack::kPixelsPerColumn;

    // Open... starts in flightLogFolder, where the flight logs are written
    // (empty: flightlog::Writer::defaultFolder()).
    explicit TelemetryWin(const QString &flightLogFolder = QString());
    ~TelemetryWin() override;

    // ---- fed by the drone link ------------------------------------------
    // A live flight begins at startMs: the window shows the live flight
    // again, and the last one stays on show until the new one's first
    // state. The ms of startMs and receivedMs come from one clock that only
    // moves on; only their differences are used, never as dates.
    void beginFlight(qint64 startMs);
    // One accepted state, received at receivedMs.
    void addState(qint64 receivedMs, const telemetry::KeyTable &state);

    // ---- files -----------------------------------------------------------
    // Starts reading the saved log at path on the worker thread; when it
    // is read, it is shown instead of the live flight, whole (a log cut off
    // by a crash without its partial last row), and openFinished(true)
    // comes. When it cannot be read, message() says why and
    // openFinished(false) comes. A newer open, or Live, abandons a read
    // that runs.
    void openLog(const QString &path);
    bool isOpening() const;
    // The handlers of the buttons: ask for a file through the replaceable
    // dialogs (FileTypes.h), then open or write it. False when cancelled
    // or failed; message() tells the user which. Open... starts in the
    // flight log folder and is true once the reading has started; each
    // export starts where its kind of file was saved last.
    bool Open_Action();
    bool ExportPng_Action();
    bool ExportCsv_Action();

    // ---- what is shown ---------------------------------------------------
    // Draws now what the next timed redraw would.
    void refresh();
    const flightlog::Flight &shownFlight() const;
    bool showsLog() const { return mShowsLog; }
    flightlog::TimeRange shownRange() const;
    // The plot of a group (not Group::None).
    PlotView *plot(flightlog::Group group) const;
    // The curve of columns()[column]; nullptr for a column not plotted.
    QLineSeries *curve(int column) const;
    // The crosshair's readout: the time and every plotted value at it,
    // "30.5 s  |  h 30 cm  tof 41 cm  |  bat 87 %  |  ..."; empty without
    // a crosshair.
    QString readout() const;
    // The last report of an open or export.
    QString message() const;

signals:
    // A log openLog() was asked for was shown (true) or could not be read.
    void openFinished(bool shown);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void bindEvents();
    void scheduleRefresh();
    void updateScrollBar(const flightlog::TimeRange &shown, double last);
    void showCrosshair(double t);
    void report(const QString &text);
    void showLoadedLog(const std::shared_ptr<flightlog::LoadedLog> &log);
    void refuseLog(const QString &path, const QString &reason);

    // ---- the buttons and the mouse ---------------------------------------
    void Live_Action();
    void Pause_Action(bool paused);
    void Whole_Action();
    void Scroll_Action(int valueMs);
    void Plot_Wheel(double steps, double t);
    void Plot_Drag(double seconds);

    QString mFlightLogFolder;
    flightlog::Flight mLive;
    flightlog::Flight mOpened;
    flightlog::LogLoader *mLoader = nullptr;
    bool mShowsLog = false;
    flightlog::TimeView mView;
    double mCrosshairTime;

    QPushButton *mLiveButton = nullptr;
    QPushButton *mPauseButton = nullptr;
    QScrollBar *mScroll = nullptr;
    QLabel *mReadout = nullptr;
    QLabel *mMessage = nullptr;
    QProgressBar *mProgress = nullptr;
    PlotStack *mPlotArea = nullptr;
    QTimer *mRedraw = nullptr;
};
