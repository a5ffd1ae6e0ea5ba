/*
 * Hosts the picture view and a bar of figures and buttons, and drives a StreamReceiver whose
 * signals all arrive here. Pictures go to the view, a failed bind shows the reason and the Retry
 * button, and snapshot and recording results become log lines and notices. Reception starts when
 * the program itself shows the window and stops when the window closes; startReception() and
 * stopReception() reset the view, the figures and the timers together. Two repeating timers run
 * only while receiving: a quarter-second tick for the stale note and the recording's time, and a
 * one-second update of the figures line from the difference in the receiver's counters.
 */
#include "ui/video/VideoWin.h"

#include "ui/video/VideoView.h"
#include "video/VideoText.h"
#include "video/codec/StreamReceiver.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A quarter-second tick puts the stale note up at most a quarter second late and keeps the running
// time current.
constexpr int kTickMs = 250;
constexpr int kFiguresMs = 1000;
// A picture this old counts as a stream that has stopped.
constexpr qint64 kStaleAfterMs = 1000;
// How long a notice (a snapshot saved) stays over the picture.
constexpr int kNoticeMs = 4000;

const QString kWaiting = QStringLiteral("Waiting for the first picture…");
const QString kStopped = QStringLiteral("No stream: press \"streamon\"");

} // namespace

VideoWin::VideoWin(const VideoWinSetup &setup, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , mSetup(setup)
    , mReceiver(new video::StreamReceiver(this))
{
    setWindowTitle(QStringLiteral("Video"));
    buildControls();
    connect(mReceiver, &video::StreamReceiver::pictureReady, this, &VideoWin::pictureReady);
    connect(mReceiver, &video::StreamReceiver::bindFailed, this, &VideoWin::bindFailed);
    connect(mReceiver, &video::StreamReceiver::recordingBegan, this, &VideoWin::recordingBegan);
    connect(mReceiver, &video::StreamReceiver::recordingStopped, this, &VideoWin::recordingStopped);
    connect(mReceiver, &video::StreamReceiver::snapshotSaved, this, &VideoWin::snapshotSaved);
    connect(mView, &VideoView::doubleClicked, this, &VideoWin::toggleFullScreen);
    // The receiver learns the view's size in device pixels, so pictures arrive at the size they
    // are drawn at.
    connect(mView, &VideoView::areaChanged, mReceiver, &video::StreamReceiver::setPictureBox);
    mNoticeTimer.setSingleShot(true);
    mNoticeTimer.setInterval(kNoticeMs);
    // The view as context ends this connection together with the view.
    connect(&mNoticeTimer, &QTimer::timeout, mView, [this] { mView->setNotice({}); });
    mTick.setInterval(kTickMs);
    connect(&mTick, &QTimer::timeout, this, &VideoWin::tick);
    mFiguresTimer.setInterval(kFiguresMs);
    connect(&mFiguresTimer, &QTimer::timeout, this, &VideoWin::updateFigures);
    // The window starts stopped; showing it starts the reception.
    mView->setMessage(kStopped);
    // With no picture and no reception, Snapshot and Record start disabled.
    updateControls();
}

VideoWin::~VideoWin() = default;

void VideoWin::buildControls()
{
    mView = new VideoView(this);
    mFigures = new QLabel(this);
    mFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The figures give way to the buttons in a narrow window.
    mFigures->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mOverlayCheck = new QCheckBox(QStringLiteral("&Telemetry overlay"), this);
    mRetryButton = new QPushButton(QStringLiteral("Re&try"), this);
    // bindFailed() shows it and startReception() and stopReception() hide it again.
    mRetryButton->hide();   // only while another program holds the port
    mSnapshotButton = new QPushButton(QStringLiteral("Snapshot"), this);
    mSnapshotButton->setToolTip(QStringLiteral("The picture as PNG in %1 (P)")
                                    .arg(QDir::toNativeSeparators(mSetup.picturesFolder)));
    mRecordButton = new QPushButton(QStringLiteral("Record"), this);
    mRecordButton->setToolTip(QStringLiteral("The stream as Matroska video in %1 (R)")
                                  .arg(QDir::toNativeSeparators(mSetup.videosFolder)));
    mFullScreenButton = new QPushButton(QStringLiteral("Full screen"), this);
    mFullScreenButton->setToolTip(QStringLiteral("F11, or a double-click on the picture"));
    // The keys below work wherever the focus is in the window: no button
    // takes it away from them.
    for (QWidget *control : {static_cast<QWidget *>(mOverlayCheck), static_cast<QWidget *>(mRetryButton),
                             static_cast<QWidget *>(mSnapshotButton), static_cast<QWidget *>(mRecordButton),
                             static_cast<QWidget *>(mFullScreenButton)})
        control->setFocusPolicy(Qt::NoFocus);

    mBar = new QWidget(this);
    auto *bar = new QHBoxLayout(mBar);
    bar->setContentsMargins(8, 4, 8, 6);
    // Stretch 1 gives the figures whatever width the buttons leave.
    bar->addWidget(mFigures, 1);
    bar->addWidget(mOverlayCheck);
    bar->addWidget(mRetryButton);
    bar->addWidget(mSnapshotButton);
    bar->addWidget(mRecordButton);
    bar->addWidget(mFullScreenButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mView, 1);
    layout->addWidget(mBar);

    // Ticking the box redraws the overlay from the last stored state at once, without waiting for
    // the next report.
    connect(mOverlayCheck, &QCheckBox::toggled, this, [this] { showState(mState); });
    connect(mRetryButton, &QPushButton::clicked, this, &VideoWin::startReception);
    connect(mSnapshotButton, &QPushButton::clicked, this, &VideoWin::snapshot);
    connect(mRecordButton, &QPushButton::clicked, this, &VideoWin::toggleRecording);
    connect(mFullScreenButton, &QPushButton::clicked, this, &VideoWin::toggleFullScreen);
    // Binds a key to a member function; each QShortcut is owned by the window and acts anywhere
    // inside it.
    const auto key = [this](QKeySequence sequence, void (VideoWin::*handler)()) {
        connect(new QShortcut(sequence, this), &QShortcut::activated, this, handler);
    };
    key(QKeySequence(Qt::Key_P), &VideoWin::snapshot);
    key(QKeySequence(Qt::Key_R), &VideoWin::toggleRecording);
    key(QKeySequence(Qt::Key_F11), &VideoWin::toggleFullScreen);
    // Escape only leaves full screen; in a normal window it does nothing.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (isFullScreen())
            toggleFullScreen();
    });
}

// ---- reception -------------------------------------------------------

void VideoWin::startReception()
{
    // A second start, as from stream on while the window is already shown, keeps the picture and
    // the figures as they are.
    if (mReceiver->isReceiving())
        return;   // the picture goes on
    mRetryButton->hide();
    mView->clearPicture();
    mView->setStaleNote({});
    mView->setMessage(kWaiting);
    mReceiver->start(mSetup.port);
    // The baselines for updateFigures() start at zero and mSinceFigures opens the first one-second
    // window.
    mLastBytes = mLastPictures = mLastDecodeNs = 0;
    mSinceFigures.start();
    mFigures->setText(video::statusLine(0, 0, 0, 0));
    mFiguresTimer.start();
    mTick.start();
    updateControls();
}

void VideoWin::stopReception()
{
    // Waits for the recording's file to be finished and the port freed.
    if (mReceiver->isReceiving())
        mReceiver->stop();
    // The rest runs even when nothing was received, so the view, figures and timers always end in
    // the stopped state.
    mRetryButton->hide();
    mView->clearPicture();
    mView->setStaleNote({});
    mView->setMessage(kStopped);
    mFigures->clear();
    mFiguresTimer.stop();
    mTick.stop();
    updateControls();
}

bool VideoWin::isReceiving() const
{
    return mReceiver->isReceiving();
}

void VideoWin::bindFailed(const QString &reason)
{
    // The receiver is stopped so that Retry's call to startReception() gets past its isReceiving()
    // check.
    mReceiver->stop();
    mFiguresTimer.stop();
    mTick.stop();
    const QString text = QStringLiteral("Port %1 is in use by another program: is a video player still running?")
                             .arg(mSetup.port);
    // The receiver's reason is shown under the program's line, but only the program's line goes to
    // the log.
    mView->setMessage(text + u'\n' + reason);
    mFigures->clear();
    mRetryButton->show();
    updateControls();
    emit logLine(QStringLiteral("Video: ") + text);
}

void VideoWin::pictureReady()
{
    video::Picture picture = mReceiver->takePicture();
    // A null picture is ignored: the last picture and its staleness clock stay as they were.
    if (picture.image.isNull())
        return;
    mSinceLastPicture.start();
    mView->setStaleNote({});
    // Whether this is the first picture is read before setPicture() replaces it; only the first
    // one changes whether Snapshot can be enabled.
    const bool first = mView->picture().isNull();
    mView->setPicture(picture.image);
    if (first)
        updateControls();
}

void VideoWin::tick()
{
    // Only a shown picture can go stale; before the first one the waiting message stands.
    if (!mView->picture().isNull() && mSinceLastPicture.isValid()
        && mSinceLastPicture.elapsed() >= kStaleAfterMs)
        mView->setStaleNote(video::noVideoText(mSinceLastPicture.elapsed()));
    // Between asking for a recording and its first unit the clock is invalid, so the note reads
    // 0:00.
    if (mRecording)
        mView->setRecordingNote(mRecordingClock.isValid() ? video::runningTime(mRecordingClock.elapsed())
                                                          : QStringLiteral("0:00"));
}

void VideoWin::updateFigures()
{
    const video::ReceiverStats stats = mReceiver->stats();
    // restart() returns the time since the last update and starts the next window; the floor of 1
    // ms keeps the divisions finite. With 1000 ms, 30000 more bytes, 30 more pictures and
    // 450,000,000 more decode nanoseconds, the line gets 30 pictures a second, 30000*8/1000/1 =
    // 240 kbit/s and 450/30 = 15 ms per picture.
    const double seconds = qMax<qint64>(1, mSinceFigures.restart()) / 1000.0;
    const qint64 pictures = stats.pictures - mLastPictures;
    const double decodeMs = pictures > 0 ? (stats.decodeNs - mLastDecodeNs) / 1e6 / double(pictures) : 0.0;
    // The damaged count goes in as the receiver reports it, not as a difference.
    mFigures->setText(video::statusLine(pictures / seconds, (stats.bytes - mLastBytes) * 8 / 1000.0 / seconds,
                                        stats.damaged, decodeMs));
    mLastBytes = stats.bytes;
    mLastPictures = stats.pictures;
    mLastDecodeNs = stats.decodeNs;
}

// ---- snapshots and recordings --------------------------------------------

void VideoWin::snapshot()
{
    // Without a picture, Snapshot and key P do nothing.
    if (!mView->picture().isNull())
        mReceiver->saveSnapshot(mSetup.picturesFolder);
}

void VideoWin::snapshotSaved(const QString &path, const QString &error)
{
    const QString file = QDir::toNativeSeparators(path);
    // No error: saved with its path; an error without a path: the reason alone; an error with a
    // path: both.
    const QString text = error.isEmpty() ? QStringLiteral("Snapshot saved: %1").arg(file)
                         : path.isEmpty() ? QStringLiteral("Snapshot not saved: %1").arg(error)
                                          : QStringLiteral("Snapshot not saved: %1: %2").arg(error, file);
    emit logLine(text);
    mView->setNotice(text);
    mNoticeTimer.start();
}

void VideoWin::toggleRecording()
{
    // Stopping only asks the receiver; mRecording clears in recordingStopped(), so the button
    // reads Stop recording until the file is finished.
    if (mRecording) {
        mReceiver->stopRecording();
        return;
    }
    if (!mReceiver->isReceiving())
        return;
    // Makes the folder and any parents it needs before the file is named in it.
    QDir().mkpath(mSetup.videosFolder);
    const QString path = video::timedFileName(mSetup.videosFolder, QStringLiteral("Video"),
                                              QDateTime::currentDateTime(), QStringLiteral("mkv"));
    mRecording = true;
    // Invalidated so that tick() shows 0:00 until recordingBegan() starts the clock at the first
    // unit.
    mRecordingClock.invalidate();
    // Tags come from the flight callback when one is given, default tags otherwise.
    mReceiver->startRecording(path, mSetup.flight ? mSetup.flight() : video::RecordingTags());
    // Ticks at once, so the dot and 0:00 appear without waiting for the next tick.
    tick();
    updateControls();
}

void VideoWin::recordingBegan(const QString &)
{
    mRecordingClock.start();
}

void VideoWin::recordingStopped(const QString &path, qint64 units, const QString &error)
{
    // A recording ended, whether saved or failed, clears the note and returns the button to
    // Record.
    mRecording = false;
    mView->setRecordingNote({});
    updateControls();
    const QString file = QDir::toNativeSeparators(path);
    if (!error.isEmpty())
        emit logLine(QStringLiteral("Recording failed: %1: %2").arg(error, file));
    else if (units == 0)
        emit logLine(QStringLiteral("Recording stopped before the first key frame: nothing was saved"));
    else
        emit logLine(QStringLiteral("Recording saved: %1").arg(file));
}

// ---- the window ------------------------------------------------------

void VideoWin::showState(const telemetry::KeyTable &state)
{
    mState = state;
    // Unticking clears the overlay but keeps mState, so ticking again shows the last state at
    // once.
    mView->setOverlay(mOverlayCheck->isChecked() ? video::overlayText(state) : QString());
}

void VideoWin::toggleFullScreen()
{
    if (isFullScreen()) {
        showNormal();
        // The bar is hidden before going full screen and shown after leaving it, so the picture
        // fills the whole screen.
        mBar->show();
    } else {
        mBar->hide();
        showFullScreen();
    }
}

void VideoWin::updateControls()
{
    const bool receiving = mReceiver->isReceiving();
    mSnapshotButton->setEnabled(!mView->picture().isNull());
    // While recording, Record stays enabled even without reception, so the recording can always be
    // stopped.
    mRecordButton->setEnabled(receiving || mRecording);
    mRecordButton->setText(mRecording ? QStringLiteral("Stop recording") : QStringLiteral("Record"));
}

void VideoWin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only the program's own show starts reception.
    if (!event->spontaneous() && !mReceiver->isReceiving())
        startReception();
}

void VideoWin::closeEvent(QCloseEvent *event)
{
    // Full screen is left first, so the next showing starts as a normal window with its bar.
    if (isFullScreen())
        toggleFullScreen();
    // Closing finishes any recording and frees the port.
    stopReception();
    QWidget::closeEvent(event);
}
