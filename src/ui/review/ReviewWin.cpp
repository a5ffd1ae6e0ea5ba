// The Flight Review window: its layout, the flight it shows and the
// cursor that ties the parts together.

#include "ui/review/ReviewWin.h"

#include "review/Loader.h"
#include "ui/FileTypes.h"
#include "ui/review/TimelineBar.h"
#include "ui/telemetry/PlotStack.h"
#include "ui/telemetry/PlotView.h"
#include "ui/video/VideoView.h"
#include "video/codec/FilePictures.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using flightlog::Group;

namespace {

// The plots beside the video: what a teacher asks about first.
const QList<Group> kGroups = {Group::Height, Group::Speed, Group::Battery, Group::Attitude};
// Title of the plots' shared time axis, handed to the PlotStack.
const char *const kTimeTitle = "time since Connect (s)";
// One wheel notch widens or narrows the plots' stretch by this factor.
constexpr double kZoomPerNotch = 1.25;
// A click on a view takes the track's point within this many pixels.
constexpr double kTrackClickPx = 12;
// Column indices of the command list; the time column also carries the row's time in seconds as
// Qt::UserRole data, which commandClicked reads back.
enum Column { TimeColumn, CommandColumn, AnswerColumn };

// "0:42.3", "12:05.0"
QString clockText(double t)
{
    if (std::isnan(t))
        return QStringLiteral("-");
    // Minutes, seconds and tenths all come from one rounded count of tenths, so rounding never
    // shows 60 seconds: 725.04 s gives 7250 tenths, 7250 / 600 = 12 minutes, 725 % 60 = 5 seconds,
    // 0 tenths, "12:05.0"; negative times show as 0.
    const qint64 tenths = std::llround(std::max(0.0, t) * 10);
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

// The answer cell: an answer matched to no command, with its own time; else the answer with its
// time, marked late when so, e.g. "ok (late, 0:03.3)"; else "no answer"; else empty.
QString answerText(const flightlog::CommandRecord &c)
{
    if (c.unmatched)
        return QStringLiteral("%1 (answers no command, at %2)").arg(c.answer, clockText(c.answerS));
    if (!c.answer.isEmpty())
        return QStringLiteral("%1 (%2%3)").arg(c.answer, c.late ? QStringLiteral("late, ") : QString(),
                                               clockText(c.answerS));
    if (c.noAnswer)
        return QStringLiteral("no answer");
    return QString();
}

// Adds a push button to the row, named so that bindEvents can find it; the name here and in the
// bind() call must match.
QPushButton *button(QHBoxLayout *row, const char *name, const QString &text, const QString &tip = {})
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    // The keys are the timeline's: no button takes them.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
    return b;
}

} // namespace

ReviewWin::ReviewWin(const review::Folders &folders, QWidget *parent) : QWidget(parent), mFolders(folders)
{
    setWindowTitle(QStringLiteral("Flight Review"));
    // buildControls must run before bindEvents, which looks the buttons up by name;
    // setCursorTime(0) then fills the time label, video and plots with no flight open.
    buildControls();
    bindEvents();
    setCursorTime(0);
}

ReviewWin::~ReviewWin() = default;

void ReviewWin::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    button(top, "open", QStringLiteral("Open..."), QStringLiteral("A flight log or a recording"));
    button(top, "exportSubtitles", QStringLiteral("Export subtitles"),
           QStringLiteral("The telemetry as SubRip subtitles beside each recording"));
    button(top, "exportPicture", QStringLiteral("Export picture..."), QStringLiteral("This window as a PNG image"));
    mTitle = new QLabel(QStringLiteral("No flight open"));
    mTitle->setObjectName(QStringLiteral("title"));
    // Ignored horizontally, so a long file name is cut instead of widening the window.
    mTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = mTitle->font();
    bold.setBold(true);
    mTitle->setFont(bold);
    top->addSpacing(12);
    top->addWidget(mTitle, 1);
    layout->addLayout(top);
    mNotes = new QLabel;
    mNotes->setObjectName(QStringLiteral("notes"));
    mNotes->setWordWrap(true);
    mNotes->setStyleSheet(QStringLiteral("QLabel { background: #fff6d5; padding: 3px; }"));
    // Shown only once a flight with notes arrives.
    mNotes->hide();
    layout->addWidget(mNotes);

    auto *split = new QSplitter(Qt::Horizontal);
    auto *left = new QSplitter(Qt::Vertical);
    mVideo = new VideoView;
    mVideo->setMessage(QStringLiteral("Open a flight log or a recording"));
    left->addWidget(mVideo);
    mCommands = new QTreeWidget;
    mCommands->setObjectName(QStringLiteral("commands"));
    mCommands->setHeaderLabels({QStringLiteral("time"), QStringLiteral("command"), QStringLiteral("answer")});
    mCommands->setRootIsDecorated(false);
    mCommands->setUniformRowHeights(true);
    mCommands->setFocusPolicy(Qt::NoFocus);
    mCommands->header()->setStretchLastSection(true);
    // Widths come from the widest expected text in the window's font, plus padding.
    mCommands->setColumnWidth(TimeColumn, QFontMetrics(font()).horizontalAdvance(QStringLiteral("00:00.0")) + 24);
    mCommands->setColumnWidth(CommandColumn, QFontMetrics(font()).horizontalAdvance(QStringLiteral("rc -100 -100 -100")) + 12);
    left->addWidget(mCommands);
    left->setSizes({460, 300});
    split->addWidget(left);

    auto *right = new QSplitter(Qt::Vertical);
    mPlots = new PlotStack(kGroups, QString::fromLatin1(kTimeTitle));
    for (PlotView *view : mPlots->plots())
        view->setFocusPolicy(Qt::NoFocus);
    right->addWidget(mPlots);
    auto *views = new QWidget;
    auto *viewRow = new QHBoxLayout(views);
    viewRow->setContentsMargins(0, 0, 0, 0);
    // Both views are built on the same mScene, so showFlight and showTrack change it once and
    // update both.
    mTop = new flightview::PathView(flightview::Projection::Top, mScene);
    mSide = new flightview::PathView(flightview::Projection::Side, mScene);
    for (flightview::PathView *view : {mTop, mSide}) {
        view->setMinimumSize(160, 140);
        viewRow->addWidget(view);
    }
    right->addWidget(views);
    right->setSizes({480, 280});
    split->addWidget(right);
    split->setSizes({560, 720});
    layout->addWidget(split, 1);

    mTimeline = new TimelineBar;
    layout->addWidget(mTimeline);
    auto *controls = new QHBoxLayout;
    button(controls, "previousCommand", QStringLiteral("|<< Command"), QStringLiteral("The previous command (Page Up)"));
    button(controls, "previousPicture", QStringLiteral("< Picture"), QStringLiteral("One picture back (Left)"));
    mPlayButton = button(controls, "play", QStringLiteral("Play"), QStringLiteral("Play or pause (Space)"));
    button(controls, "nextPicture", QStringLiteral("Picture >"), QStringLiteral("One picture forward (Right)"));
    button(controls, "nextCommand", QStringLiteral("Command >>|"), QStringLiteral("The next command (Page Down)"));
    mSpeedChoice = new QComboBox;
    mSpeedChoice->setObjectName(QStringLiteral("speed"));
    mSpeedChoice->setFocusPolicy(Qt::NoFocus);
    // Each item carries its speed as data; setSpeed finds the item by that value.
    for (const double s : kSpeeds)
        mSpeedChoice->addItem(QStringLiteral("%1x").arg(s), s);
    // Starts on the 1x item, found by its position in kSpeeds.
    mSpeedChoice->setCurrentIndex(int(std::find(std::begin(kSpeeds), std::end(kSpeeds), 1.0) - std::begin(kSpeeds)));
    controls->addWidget(new QLabel(QStringLiteral("Speed")));
    controls->addWidget(mSpeedChoice);
    mTimeLabel = new QLabel;
    mTimeLabel->setObjectName(QStringLiteral("time"));
    mTimeLabel->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("00:00.0 of 00:00.0")) + 12);
    controls->addSpacing(12);
    controls->addWidget(mTimeLabel);
    mMessage = new QLabel;
    mMessage->setObjectName(QStringLiteral("message"));
    mMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    controls->addWidget(mMessage, 1);
    layout->addLayout(controls);

    mLoader = new review::Loader(mFolders, this);
    mPictures = new video::FilePictures(this);
    // The tick only prompts a redraw; playTick reckons the time from mPlayClock, so a late tick
    // does not slow playback.
    mPlayTimer.setInterval(kPlayTickMs);
    mPlayTimer.setTimerType(Qt::PreciseTimer);
    resize(1280, 860);
}

void ReviewWin::bindEvents()
{
    // Connects the button found by the object name that button() gave it.
    const auto bind = [this](const char *name, auto handler) {
        connect(findChild<QPushButton *>(QLatin1String(name)), &QPushButton::clicked, this, handler);
    };
    bind("open", [this] { Open_Action(); });
    bind("exportSubtitles", [this] { ExportSubtitles_Action(); });
    bind("exportPicture", [this] { ExportPicture_Action(); });
    bind("play", [this] { togglePlaying(); });
    bind("previousPicture", [this] { stepPicture(-1); });
    bind("nextPicture", [this] { stepPicture(1); });
    bind("previousCommand", [this] { stepCommand(-1); });
    bind("nextCommand", [this] { stepCommand(1); });
    const auto key = [this](QKeySequence sequence, auto handler) {
        auto *shortcut = new QShortcut(sequence, this);
        // Window-wide, so the keys work wherever the focus is; the buttons, list, plots and speed
        // choice take no focus, so they do not catch these keys.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    key(QKeySequence(Qt::Key_Space), [this] { togglePlaying(); });
    key(QKeySequence(Qt::Key_Left), [this] { stepPicture(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { stepPicture(1); });
    key(QKeySequence(Qt::Key_PageUp), [this] { stepCommand(-1); });
    key(QKeySequence(Qt::Key_PageDown), [this] { stepCommand(1); });
    connect(mSpeedChoice, &QComboBox::currentIndexChanged, this,
            [this](int index) { setSpeed(mSpeedChoice->itemData(index).toDouble()); });
    connect(mTimeline, &TimelineBar::cursorMoved, this, &ReviewWin::setCursorTime);
    connect(mPlots, &PlotStack::clicked, this, &ReviewWin::setCursorTime);
    connect(mPlots, &PlotStack::wheeled, this, &ReviewWin::plotsWheeled);
    // A drag pans the plots' stretch by that many seconds within the flight; with no flight the
    // end is 0.
    connect(mPlots, &PlotStack::dragged, this, [this](double seconds) {
        mPlotView.pan(seconds, mFlight ? mFlight->endS() : 0);
        showPlots();
    });
    connect(mCommands, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { commandClicked(item); });
    connect(mTop, &flightview::PathView::clicked, this,
            [this](QPointF cm, QPointF pixel) { trackClicked(true, cm, pixel); });
    connect(mSide, &flightview::PathView::clicked, this,
            [this](QPointF cm, QPointF pixel) { trackClicked(false, cm, pixel); });
    // A new video area size makes the shown picture stale: mShown is cleared so that
    // requestPicture asks again at the new box size instead of returning early.
    connect(mVideo, &VideoView::areaChanged, this, [this](const QSize &box) {
        mPictureBox = box;
        mShown = {};
        requestPicture();
    });
    connect(mPictures, &video::FilePictures::pictureReady, this, &ReviewWin::showPicture);
    connect(mLoader, &review::Loader::loaded, this, &ReviewWin::showFlight);
    connect(mLoader, &review::Loader::failed, this, &ReviewWin::refuseFlight);
    connect(&mPlayTimer, &QTimer::timeout, this, &ReviewWin::playTick);
}

// ---- files -------------------------------------------------------------------

void ReviewWin::openFlight(const QString &path)
{
    // The loader answers with loaded, handled by showFlight, or with failed, handled by
    // refuseFlight; this message shows until then.
    report(QStringLiteral("Opening %1...").arg(QDir::toNativeSeparators(path)));
    mLoader->load(path);
}

bool ReviewWin::isOpening() const
{
    return mLoader->isLoading();
}

bool ReviewWin::Open_Action()
{
    const QString path = dialogs::getOpenFile(this, FileTypes1::FLIGHTTYPE, mFolders.flightLogs);
    // False when the user cancels the dialog.
    if (path.isEmpty())
        return false;
    openFlight(path);
    return true;
}

bool ReviewWin::ExportSubtitles_Action()
{
    if (!mFlight || mFlight->recordings.isEmpty()) {
        report(QStringLiteral("This flight has no recording to put subtitles beside."));
        return false;
    }
    QStringList written;
    for (const review::Recording &r : mFlight->recordings) {
        const QString path = review::subtitlesPathFor(r.path);
        // QSaveFile replaces the file only on commit; the loop stops at the first failure, after
        // writing the subtitles of the recordings before it.
        QSaveFile file(path);
        const QByteArray bytes = review::subtitles(*mFlight, r);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            report(QStringLiteral("The subtitles could not be written to %1 (%2).")
                       .arg(QDir::toNativeSeparators(path), file.errorString()));
            return false;
        }
        written << QDir::toNativeSeparators(path);
    }
    report(QStringLiteral("Subtitles written: %1").arg(written.join(QStringLiteral(", "))));
    return true;
}

bool ReviewWin::ExportPicture_Action()
{
    // Proposed name: the log's base name and the cursor to one decimal, e.g. "flight at 12.5.png"
    // for flight.log at 12.5 s; a fixed name without a log path.
    const QString name = mFlight && !mFlight->logPath.isEmpty()
                             ? QFileInfo(mFlight->logPath).completeBaseName() + QStringLiteral(" at %1.png")
                                   .arg(QString::number(mCursor, 'f', 1))
                             : QStringLiteral("Flight review.png");
    const QString path = dialogs::getSaveFile(this, FileTypes1::PNGTYPE, name);
    if (path.isEmpty())
        return false;
    // grab() renders the whole window as it is shown now: plots, views and video.
    if (!grab().save(path, "PNG")) {
        report(QStringLiteral("The picture could not be saved to %1.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    report(QStringLiteral("Picture saved: %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void ReviewWin::showFlight(const QString &path, const std::shared_ptr<review::Flight> &flight)
{
    // Playback stops first, so no tick moves the cursor across the old flight's times.
    if (isPlaying())
        togglePlaying();
    mFlight = flight;
    // The picture state is reset so that showPicture drops pictures still arriving from the
    // previous file; mPicturesFile stays -1 until requestPicture gives mPictures a file.
    mPicturesFile = -1;
    mShown = mWanted = {};
    mPictures->setFile(nullptr);
    mTitle->setText(QFileInfo(path).fileName());
    mTitle->setToolTip(QDir::toNativeSeparators(path));
    mNotes->setText(flight->notes.join(u'\n'));
    mNotes->setVisible(!flight->notes.isEmpty());
    report(QString());
    // Unmatched records are answers without a command, so they get no mark on the timeline.
    QList<double> commandTimes;
    for (const flightlog::CommandRecord &c : flight->commands)
        if (!c.unmatched)
            commandTimes << c.sentS;
    mTimeline->setFlight(flight->endS(), flight->videoGaps(), flight->stateGaps(), commandTimes);
    mPlots->setGaps(flight->stateGaps());
    mPlotView.showWhole();
    fillCommands();
    // The track: the commands laid out as a plan, and what the pads measured.
    mScene.path = flight->path;
    mScene.measured.clear();
    for (const review::TrackPoint &p : flight->track)
        mScene.measured << flightview::MeasuredPoint{p.pad, p.point};
    // Counted up each time the measured list is replaced as a whole rather than grown.
    ++mScene.measuredResets;
    for (flightview::PathView *view : {mTop, mSide})
        view->pathChanged();
    // Both views get the smaller of their two fitted zooms, so a centimetre spans the same pixels
    // in the top and side pictures.
    const double scale = std::min(mTop->fittedState().pixelsPerCm, mSide->fittedState().pixelsPerCm);
    mTop->setViewState(mTop->fittedState(scale));
    mSide->setViewState(mSide->fittedState(scale));
    // The cursor goes back to 0 for the new flight, which draws picture, plots, track and command
    // mark before reviewLoaded is emitted.
    setCursorTime(0);
    emit reviewLoaded(true);
}

void ReviewWin::refuseFlight(const QString &path, const QString &reason)
{
    report(QStringLiteral("%1 could not be opened: %2").arg(QDir::toNativeSeparators(path), reason));
    emit reviewLoaded(false);
}

void ReviewWin::fillCommands()
{
    mCommands->clear();
    QList<QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < mFlight->commands.size(); ++i) {
        const flightlog::CommandRecord &c = mFlight->commands[i];
        // A record that answers no command is listed at its answer time, the others at their sent
        // time; UserRole holds the same time.
        auto *item = new QTreeWidgetItem({clockText(c.unmatched ? c.answerS : c.sentS), c.command, answerText(c)});
        item->setData(TimeColumn, Qt::UserRole, c.unmatched ? c.answerS : c.sentS);
        // The answer cell turns red for a record marked noAnswer and not late.
        if (c.noAnswer && !c.late)
            item->setForeground(AnswerColumn, QColor(0xb0, 0x30, 0x20));
        items << item;
    }
    // All rows are added in one call rather than item by item.
    mCommands->addTopLevelItems(items);
}

// ---- the timeline --------------------------------------------------------------

void ReviewWin::setCursorTime(double t)
{
    const double end = mFlight ? mFlight->endS() : 0;
    // NaN becomes 0, and the time is clamped to [0, end]; with no flight the end is 0, so the
    // cursor is 0.
    mCursor = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, end);
    mTimeline->setCursorTime(mCursor);
    mTimeLabel->setText(QStringLiteral("%1 of %2").arg(clockText(mCursor), clockText(end)));
    // From here every part follows the cursor, in this order: video picture, plots, track marker,
    // command row.
    requestPicture();
    showPlots();
    showTrack();
    markCommand();
}

void ReviewWin::requestPicture()
{
    if (!mFlight) {
        mWanted = {};
        return;
    }
    // A recording below 0 means no recording covers this moment.
    mWanted = review::pictureAt(*mFlight, mCursor);
    if (mWanted.recording < 0) {
        // A gap: said, not covered with a picture of another moment.
        mVideo->clearPicture();
        mShown = {};
        mVideo->setMessage(mFlight->recordings.isEmpty()
                               ? QStringLiteral("No recording of this flight")
                               : QStringLiteral("No video at %1").arg(clockText(mCursor)));
        return;
    }
    // The same picture is already on screen: nothing to request.
    if (mShown.recording == mWanted.recording && mShown.picture == mWanted.picture)
        return;
    // mPicturesFile records which recording's file mPictures holds, so setFile runs only on a
    // change and showPicture can check answers against it.
    if (mPicturesFile != mWanted.recording) {
        mPicturesFile = mWanted.recording;
        mPictures->setFile(mFlight->recordings[mWanted.recording].file);
    }
    mPictures->request(mWanted.picture, mPictureBox);
}

void ReviewWin::showPicture(qsizetype index, const QImage &picture)
{
    // Only the picture still wanted: a late one of a moment left behind
    // would show the wrong time.
    if (!mFlight || mWanted.recording != mPicturesFile || index != mWanted.picture)
        return;
    // A picture that failed to decode is reported; mShown keeps its old value, so a later request
    // for this moment asks again.
    if (picture.isNull()) {
        mVideo->clearPicture();
        mVideo->setMessage(QStringLiteral("This picture cannot be decoded"));
        return;
    }
    mVideo->setPicture(picture);
    // Remembered so that requestPicture skips asking again for what is already shown.
    mShown = mWanted;
    emit pictureShown(mShown.recording, mShown.picture);
}

void ReviewWin::showPlots()
{
    const flightlog::Flight empty;
    // With no flight, the plots draw a default-constructed Flight.
    const flightlog::Flight &states = mFlight ? mFlight->states : empty;
    const double end = mFlight ? mFlight->endS() : 0;
    // The cursor stays in view: the stretch moves to it.
    flightlog::TimeRange shown = mPlotView.range(end);
    // Recentred on the cursor with the same width: a stretch of 10..40 s and a cursor at 55 give
    // showFrom(40), i.e. 40..70 s, as far as mPlotView allows within the end.
    if (mCursor < shown.from || mCursor > shown.to) {
        mPlotView.showFrom(mCursor - (shown.to - shown.from) / 2, end);
        shown = mPlotView.range(end);
    }
    mPlots->draw(states, shown);
    mPlots->showCrosshair(states, mCursor);
}

void ReviewWin::plotsWheeled(double steps, double t)
{
    const double end = mFlight ? mFlight->endS() : 0;
    // The factor is kZoomPerNotch to the power -steps: one notch (steps 1) gives 0.8, minus one
    // gives 1.25; a NaN time zooms about the cursor.
    mPlotView.zoom(std::pow(kZoomPerNotch, -steps), std::isnan(t) ? mCursor : t, end);
    showPlots();
}

void ReviewWin::showTrack()
{
    // Marker and flown step are cleared first, so with no flight the views show neither.
    mScene.marker.reset();
    mScene.flownStep = -1;
    if (mFlight) {
        mScene.marker = review::poseAt(*mFlight, mCursor);
        // The step is found by milliseconds since the path started: a cursor at 12.5 s with
        // pathStartS 10 gives stepAt(2500); before the start it stays -1.
        if (!mFlight->path.steps.isEmpty() && mCursor >= mFlight->pathStartS)
            mScene.flownStep = mFlight->path.stepAt(qint64((mCursor - mFlight->pathStartS) * 1000));
    }
    mTop->update();
    mSide->update();
}

void ReviewWin::markCommand()
{
    const qsizetype at = mFlight ? review::commandAt(*mFlight, mCursor) : -1;
    QTreeWidgetItem *item = at >= 0 ? mCommands->topLevelItem(int(at)) : nullptr;
    // The list's signals are blocked while the row follows the cursor, so marking it does not act
    // as a choice by the user.
    const QSignalBlocker quiet(mCommands);
    mCommands->setCurrentItem(item);
    if (item)
        mCommands->scrollToItem(item);
    else
        mCommands->clearSelection();
}

int ReviewWin::markedCommandRow() const
{
    QTreeWidgetItem *item = mCommands->currentItem();
    // -1 unless the current item is also selected.
    return item && item->isSelected() ? mCommands->indexOfTopLevelItem(item) : -1;
}

void ReviewWin::togglePlaying()
{
    // Pause only stops the timer; the cursor stays where the last tick put it.
    if (isPlaying()) {
        mPlayTimer.stop();
        mPlayButton->setText(QStringLiteral("Play"));
        return;
    }
    if (!mFlight)
        return;
    // From the start again when at the end.
    if (mCursor >= mFlight->endS())
        setCursorTime(0);
    // From here, playback time is mPlayFrom plus elapsed wall time times mSpeed, as playTick
    // reckons it.
    mPlayFrom = mCursor;
    mPlayClock.start();
    mPlayTimer.start();
    mPlayButton->setText(QStringLiteral("Pause"));
}

void ReviewWin::setSpeed(double speed)
{
    // The time played so far stays; the rest goes at the new speed.
    mPlayFrom = mCursor;
    // Rebased here: played from 10 s for 4 s at 1x, the cursor is at 14; after switching to 2x, 3
    // s later gives 14 + 3 × 2 = 20 s.
    mPlayClock.restart();
    // Kept between the first and last entries of kSpeeds.
    mSpeed = std::clamp(speed, kSpeeds[0], kSpeeds[std::size(kSpeeds) - 1]);
    // Blocked so that selecting the item does not call setSpeed again through currentIndexChanged;
    // a speed with no item leaves the choice as it was.
    const QSignalBlocker quiet(mSpeedChoice);
    const int index = mSpeedChoice->findData(mSpeed);
    if (index >= 0)
        mSpeedChoice->setCurrentIndex(index);
}

void ReviewWin::playTick()
{
    const double t = mPlayFrom + double(mPlayClock.elapsed()) / 1000 * mSpeed;
    setCursorTime(t);
    // Reaching the end, or having no flight, pauses; setCursorTime has already clamped the cursor
    // to the end.
    if (!mFlight || t >= mFlight->endS())
        togglePlaying();
}

void ReviewWin::stepPicture(int direction)
{
    if (!mFlight)
        return;
    const double t = direction < 0 ? review::previousPictureTime(*mFlight, mCursor)
                                   : review::nextPictureTime(*mFlight, mCursor);
    // NaN means there is no picture before or after the cursor, and the cursor then stays.
    if (!std::isnan(t))
        setCursorTime(t);
}

void ReviewWin::stepCommand(int direction)
{
    if (!mFlight)
        return;
    const double t = direction < 0 ? review::previousCommandTime(*mFlight, mCursor)
                                   : review::nextCommandTime(*mFlight, mCursor);
    if (!std::isnan(t))
        setCursorTime(t);
}

void ReviewWin::commandClicked(QTreeWidgetItem *item)
{
    setCursorTime(item->data(TimeColumn, Qt::UserRole).toDouble());
}

void ReviewWin::trackClicked(bool top, QPointF cm, QPointF pixel)
{
    if (!mFlight)
        return;
    double distance = 0;
    // The nearest track point in plan centimetres, in the clicked view's projection; below 0 when
    // there is none.
    const qsizetype at = review::nearestTrackPoint(*mFlight, top, cm, &distance);
    if (at < 0)
        return;
    // Near enough on screen, whatever the zoom.
    flightview::PathView *view = top ? mTop : mSide;
    const QPointF onScreen = view->pixelOf(mFlight->track[at].point);
    // Accepted only within kTrackClickPx on screen, so at a low zoom a click far from the track
    // moves nothing, even though some point is nearest.
    if (QLineF(onScreen, pixel).length() <= kTrackClickPx)
        setCursorTime(mFlight->track[at].t);
}

QString ReviewWin::notes() const
{
    return mNotes->text();
}

QString ReviewWin::message() const
{
    return mMessage->text();
}

void ReviewWin::report(const QString &text)
{
    // Also set as the tooltip: the label ignores its width, so a long message can be read there.
    mMessage->setText(text);
    mMessage->setToolTip(text);
}
