#pragma once
// The Flight Review window: a flight's video, telemetry, track and
// commands on one timeline. The picture is decoded from the recording
// (from the nearest key picture before the cursor, on a thread of its
// own), the plots are the Telemetry window's with a cursor line, the
// views are the Flight Path window's with the measured track and the
// drone's place, and the list marks the command in force. Gaps show as
// gaps: hatched on the timeline and the plots, "no video" over the
// picture.
//
// The timeline under them: press or drag anywhere, Space plays and
// pauses at the chosen speed (0.1x to 10x), Left and Right step one
// picture, Page Up and Page Down go to the previous or next command.
// Clicking a command, a plot or a point of the track moves the cursor
// there. "Export subtitles" writes the telemetry as SubRip beside each
// recording; "Export picture..." saves the window as it is (PNG).
//
// The flight is brought together on a worker thread (review::Loader): the
// windows' thread never waits for its files. The window gets the folders
// to look in when it is made, and reaches nothing else.

#include "flightlog/TimeView.h"
#include "review/FlightReview.h"
#include "ui/flightpath/PathView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

class PlotStack;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TimelineBar;
class VideoView;
namespace review {
class Loader;
}
namespace video {
class FilePictures;
}

class ReviewWin : public QWidget {
    Q_OBJECT
public:
    // How often the cursor moves while playing.
    static constexpr int kPlayTickMs = 15;
    // The speeds offered, slowest first; 1x at first.
    static constexpr double kSpeeds[] = {0.1, 0.25, 0.5, 1, 2, 5, 10};

    explicit ReviewWin(const review::Folders &folders, QWidget *parent = nullptr);
    ~ReviewWin() override;

    // ---- files -----------------------------------------------------------
    // Brings the flight of this flight log or recording together in the
    // background; reviewLoaded(true) when it is shown, (false) when it
    // could not be read (message() says why).
    void openFlight(const QString &path);
    bool isOpening() const;
    // The handlers of the buttons. Open... asks for a file (in the flight
    // log folder); the subtitles go beside each recording; the picture is
    // asked a file for. False when cancelled or failed; message() says.
    bool Open_Action();
    bool ExportSubtitles_Action();
    bool ExportPicture_Action();

    // ---- the timeline ------------------------------------------------------
    void setCursorTime(double t);
    double cursorTime() const { return mCursor; }
    void togglePlaying();
    bool isPlaying() const { return mPlayTimer.isActive(); }
    void setSpeed(double speed);
    double speed() const { return mSpeed; }
    void stepPicture(int direction);   // -1 back, +1 forward
    void stepCommand(int direction);

    // ---- what is shown -----------------------------------------------------
    const review::Flight *flight() const { return mFlight.get(); }
    // The picture asked for at the cursor, and the one on screen now
    // ({-1, -1}: none).
    review::PictureAt wantedPicture() const { return mWanted; }
    review::PictureAt shownPicture() const { return mShown; }
    VideoView *videoView() const { return mVideo; }
    PlotStack *plots() const { return mPlots; }
    flightview::PathView *topView() const { return mTop; }
    flightview::PathView *sideView() const { return mSide; }
    const flightview::Scene &scene() const { return mScene; }
    QTreeWidget *commandList() const { return mCommands; }
    TimelineBar *timeline() const { return mTimeline; }
    // The row of the command marked in force; -1 when none.
    int markedCommandRow() const;
    // What is missing from the flight, and the last report of a file.
    QString notes() const;
    QString message() const;

signals:
    // A flight openFlight() asked for is shown (true), or could not be read.
    void reviewLoaded(bool shown);
    // A picture the cursor asked for is on screen.
    void pictureShown(int recording, qsizetype picture);

private:
    void buildControls();
    void bindEvents();
    void showFlight(const QString &path, const std::shared_ptr<review::Flight> &flight);
    void refuseFlight(const QString &path, const QString &reason);
    void fillCommands();
    void showPicture(qsizetype index, const QImage &picture);
    void requestPicture();
    void showTrack();
    void showPlots();
    void markCommand();
    void playTick();
    void report(const QString &text);
    void commandClicked(QTreeWidgetItem *item);
    void trackClicked(bool top, QPointF cm, QPointF pixel);
    void plotsWheeled(double steps, double t);

    review::Folders mFolders;
    review::Loader *mLoader = nullptr;
    video::FilePictures *mPictures = nullptr;
    std::shared_ptr<review::Flight> mFlight;
    double mCursor = 0;
    double mSpeed = 1;
    review::PictureAt mWanted;
    review::PictureAt mShown;
    int mPicturesFile = -1;          // the recording FilePictures decodes from
    QSize mPictureBox;
    flightlog::TimeView mPlotView;
    flightview::Scene mScene;
    QTimer mPlayTimer;
    QElapsedTimer mPlayClock;
    double mPlayFrom = 0;

    QLabel *mTitle = nullptr;
    QLabel *mNotes = nullptr;
    QLabel *mMessage = nullptr;
    VideoView *mVideo = nullptr;
    QTreeWidget *mCommands = nullptr;
    PlotStack *mPlots = nullptr;
    flightview::PathView *mTop = nullptr;
    flightview::PathView *mSide = nullptr;
    TimelineBar *mTimeline = nullptr;
    QPushButton *mPlayButton = nullptr;
    QComboBox *mSpeedChoice = nullptr;
    QLabel *mTimeLabel = nullptr;
};
