#pragma once
// The Video window: the drone's camera decoded by Flitbench itself, with
// snapshots, recordings, a line of figures under the picture and an
// optional telemetry overlay. While it is shown it owns the video port:
// the controller's stream on then starts no player (takesStream()).
//
// It is made with everything it needs (VideoWinSetup) and reaches nothing
// else; it speaks to the rest of the program only through its log lines
// (logLine()), which the controller writes into its message log.

#include "link/TelemetryDecoder.h"
#include "video/codec/Recorder.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class VideoView;
namespace video {
class StreamReceiver;
struct ReceiverStats;
}

struct VideoWinSetup {
    QString picturesFolder;   // snapshots go here (made when needed)
    QString videosFolder;     // recordings go here (made when needed)
    quint16 port = 11111;     // the drone's video port
    // The flight a recording started now belongs to (its tags); none when
    // not given.
    std::function<video::RecordingTags()> flight = nullptr;
};

class VideoWin : public QWidget {
    Q_OBJECT
public:
    explicit VideoWin(const VideoWinSetup &setup, QWidget *parent = nullptr);
    ~VideoWin() override;   // ends a recording properly and frees the port

    // The window is shown: the stream is shown here, and stream on must
    // start no player.
    bool takesStream() const { return isVisible(); }

    // Receives on the video port (stream on; showing the window does it
    // too). When another program holds the port, the window says so and
    // offers to retry.
    void startReception();
    // Ends the reception and a recording properly, and frees the port
    // (streamoff, Disconnect, the controller closing, this window closing).
    void stopReception();
    bool isReceiving() const;

    // A state the drone reported: the overlay shows its battery, height,
    // flight time and speed while "Telemetry overlay" is ticked.
    void showState(const telemetry::KeyTable &state);

    // The newest picture as PNG in the pictures folder ("Snapshot", key P),
    // saved off the GUI thread; the log and a notice over the picture say
    // when it is saved, or why not.
    void snapshot();
    // Starts or ends a recording ("Record", key R).
    void toggleRecording();
    bool isRecording() const { return mRecording; }
    // F11 or a double-click on the picture.
    void toggleFullScreen();

    VideoView *view() const { return mView; }

signals:
    // One line for the controller's message log.
    void logLine(const QString &line);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void pictureReady();
    void bindFailed(const QString &reason);
    void recordingBegan(const QString &path);
    void recordingStopped(const QString &path, qint64 units, const QString &error);
    void snapshotSaved(const QString &path, const QString &error);
    void tick();
    void updateFigures();
    void updateControls();

    VideoWinSetup mSetup;
    video::StreamReceiver *mReceiver = nullptr;
    VideoView *mView = nullptr;
    QWidget *mBar = nullptr;
    QLabel *mFigures = nullptr;
    QCheckBox *mOverlayCheck = nullptr;
    QPushButton *mRetryButton = nullptr;
    QPushButton *mSnapshotButton = nullptr;
    QPushButton *mRecordButton = nullptr;
    QPushButton *mFullScreenButton = nullptr;

    QTimer mTick;                    // the stale note and the recording's time
    QTimer mFiguresTimer;            // the line of figures, once a second
    QTimer mNoticeTimer;             // clears the notice over the picture
    QElapsedTimer mSinceLastPicture;
    QElapsedTimer mSinceFigures;
    qint64 mLastBytes = 0;
    qint64 mLastPictures = 0;
    qint64 mLastDecodeNs = 0;
    bool mRecording = false;         // asked for and not yet ended
    QElapsedTimer mRecordingClock;   // from the recording's first unit
    telemetry::KeyTable mState;      // the last state reported
};
