/*
 * Builds the Flight Path window and keeps its two PathViews, the check report and the settings
 * controls in step with the watched text area. Edits start a single-shot timer whose timeout calls
 * refresh, which lays out the text, checks the new path, fills the summary and problem list and,
 * while following is on, fits both views to one scale. A settings change is saved, emitted and
 * re-checked, and a change of SDK lays the plan out again unless a playback runs. During playback
 * the timed refresh is skipped and a repeating timer moves the marker from the last played step's
 * schedule time. The views, the exports and the measured track all work from the one mScene.
 */
#include "ui/flightpath/FlightPathWin.h"

#include "record/PlayQueue.h"
#include "ui/FileTypes.h"
#include "ui/LongLines.h"
#include "ui/recplay/TextAreaForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <algorithm>

using flightview::PathView;
using flightview::Projection;

namespace {

// Pixels between the top and side views in an export; it is added both to the image width and to
// the painter's shift before the side view is drawn.
constexpr int kExportGapPx = 8;
// Exports are written at the screen's common 96 dots per inch, so that
// other programs show them at the size and line widths they have here.
constexpr int kExportDpi = 96;
constexpr double kCmPerM = 100;
// The ceiling box accepts 0.5 to 30 m, which is 50 to 3000 cm once converted.
constexpr double kCeilingMinM = 0.5;
constexpr double kCeilingMaxM = 30;
// Each room edge box accepts -100 to 100 m, so -10000 to 10000 cm.
constexpr double kRoomEdgeM = 100;

// A spin box in metres with two decimals and 0.1 m per arrow step; a value set outside lo..hi is
// clamped to the range by QDoubleSpinBox.
QDoubleSpinBox *metresBox(double lo, double hi, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setRange(lo, hi);
    box->setDecimals(2);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" m"));
    return box;
}

} // namespace

// The check settings are loaded before buildControls because it reads them to fill the boxes; the
// closing refresh lays out the text the area holds when the window is made.
FlightPathWin::FlightPathWin(QPlainTextEdit &original, std::function<void()> revealOriginal, QWidget *parent)
    : QWidget(parent, Qt::Window), mOriginal(&original), mRevealOriginal(std::move(revealOriginal))
{
    setObjectName(QStringLiteral("FlightPathWin"));
    setWindowTitle(tr("Flight Path"));
    mScene.settings = plan::loadCheckSettings();
    buildControls();

    // Single-shot: followText starts it once for a burst of edits and refresh stops it, so a burst
    // gives one layout.
    mRedraw.setSingleShot(true);
    mRedraw.setInterval(kRedrawDelayMs);
    // While a playback runs, the form is the played flight recorded again.
    connect(&mRedraw, &QTimer::timeout, this, [this] {
        if (!mPlaying)
            refresh();
    });
    // Repeats from playbackStarted until playbackStopped stops it.
    mMarkerTimer.setInterval(kMarkerPeriodMs);
    connect(&mMarkerTimer, &QTimer::timeout, this, &FlightPathWin::moveMarker);
    // Single-shot, and measuredChanged starts it only when it is not already running, so a flood
    // of positions gives one view update per period.
    mTrackRedraw.setSingleShot(true);
    mTrackRedraw.setInterval(kTrackRedrawMs);
    connect(&mTrackRedraw, &QTimer::timeout, this, &FlightPathWin::updateViews);
    connect(&original, &QPlainTextEdit::textChanged, this, &FlightPathWin::followText);
    refresh();
}

FlightPathWin::~FlightPathWin() = default;

void FlightPathWin::buildControls()
{
    auto *openButton = new QPushButton(tr("Open..."), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    openButton->setToolTip(tr("Open a flight plan into the Record & Play window"));
    auto *fitButton = new QPushButton(tr("Fit"), this);
    fitButton->setObjectName(QStringLiteral("fitButton"));
    auto *pngButton = new QPushButton(tr("Export PNG..."), this);
    pngButton->setObjectName(QStringLiteral("exportPngButton"));
    auto *svgButton = new QPushButton(tr("Export SVG..."), this);
    svgButton->setObjectName(QStringLiteral("exportSvgButton"));
    for (QPushButton *b : {openButton, fitButton, pngButton, svgButton})
        b->setAutoDefault(false);

    mCeiling = metresBox(kCeilingMinM, kCeilingMaxM, this);
    mCeiling->setObjectName(QStringLiteral("ceiling"));
    mCeiling->setValue(mScene.settings.ceilingCm / kCmPerM);
    mRoom = new QCheckBox(tr("Room"), this);
    mRoom->setObjectName(QStringLiteral("room"));
    // The box is checked exactly when the saved settings hold a room; with none, the edges show a
    // default RoomBox's values and stay disabled.
    mRoom->setChecked(mScene.settings.room.has_value());
    const plan::RoomBox box = mScene.settings.room.value_or(plan::RoomBox{});
    // The edge order (min x, max x, min y, max y) is the order mRoomEdges and the RoomBox built in
    // settingsChanged use.
    const double edges[4] = {box.minXCm, box.maxXCm, box.minYCm, box.maxYCm};
    for (int i = 0; i < 4; ++i) {
        mRoomEdges[i] = metresBox(-kRoomEdgeM, kRoomEdgeM, this);
        mRoomEdges[i]->setValue(edges[i] / kCmPerM);
        mRoomEdges[i]->setEnabled(mRoom->isChecked());
    }
    mSdk = new QComboBox(this);
    mSdk->setObjectName(QStringLiteral("sdk"));
    // Each entry carries its Sdk value as item data, so findData maps a saved or reported version
    // back to its row and settingsChanged reads it back with currentData.
    for (plan::Sdk v : plan::kSdks)
        mSdk->addItem(plan::sdkName(v), int(v));
    mSdk->setCurrentIndex(mSdk->findData(int(mScene.settings.sdk)));
    mSdk->setToolTip(tr("The drone's SDK version: what it accepts"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(openButton);
    controls->addWidget(fitButton);
    controls->addWidget(pngButton);
    controls->addWidget(svgButton);
    controls->addStretch(1);
    controls->addWidget(new QLabel(tr("Ceiling"), this));
    controls->addWidget(mCeiling);
    controls->addSpacing(12);
    controls->addWidget(mRoom);
    controls->addWidget(new QLabel(tr("x"), this));
    controls->addWidget(mRoomEdges[0]);
    controls->addWidget(new QLabel(tr("to"), this));
    controls->addWidget(mRoomEdges[1]);
    controls->addWidget(new QLabel(tr("y"), this));
    controls->addWidget(mRoomEdges[2]);
    controls->addWidget(new QLabel(tr("to"), this));
    controls->addWidget(mRoomEdges[3]);
    controls->addSpacing(12);
    controls->addWidget(new QLabel(tr("SDK"), this));
    controls->addWidget(mSdk);

    auto *views = new QWidget(this);
    auto *viewRow = new QHBoxLayout(views);
    viewRow->setContentsMargins(0, 0, 0, 0);
    // Both views are given mScene; the handlers below change it and then call pathChanged or
    // update on the views.
    mTop = new PathView(Projection::Top, mScene, views);
    mSide = new PathView(Projection::Side, mScene, views);
    viewRow->addWidget(mTop);
    viewRow->addWidget(mSide);

    auto *report = new QWidget(this);
    auto *reportColumn = new QVBoxLayout(report);
    reportColumn->setContentsMargins(0, 0, 0, 0);
    mSummary = new QLabel(report);
    mSummary->setObjectName(QStringLiteral("summary"));
    mSummary->setTextFormat(Qt::PlainText);
    mSummary->setWordWrap(true);
    mProblems = new QListWidget(report);
    mProblems->setObjectName(QStringLiteral("problems"));
    mProblems->setWordWrap(true);
    reportColumn->addWidget(mSummary);
    reportColumn->addWidget(mProblems);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(views);
    split->addWidget(report);
    // The views take three parts of any height the splitter gains, the report one part.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    auto *column = new QVBoxLayout(this);
    column->addLayout(controls);
    column->addWidget(split, 1);

    connect(openButton, &QPushButton::clicked, this, &FlightPathWin::openPlanRequested);
    connect(fitButton, &QPushButton::clicked, this, &FlightPathWin::fit);
    connect(pngButton, &QPushButton::clicked, this, &FlightPathWin::exportPng);
    connect(svgButton, &QPushButton::clicked, this, &FlightPathWin::exportSvg);
    // Both a click and an activation of a problem select its line in the text area.
    connect(mProblems, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { selectProblemLine(mProblems->row(item)); });
    connect(mProblems, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { selectProblemLine(mProblems->row(item)); });
    connect(mCeiling, &QDoubleSpinBox::valueChanged, this, &FlightPathWin::settingsChanged);
    connect(mRoom, &QCheckBox::toggled, this, &FlightPathWin::settingsChanged);
    for (QDoubleSpinBox *edge : mRoomEdges)
        connect(edge, &QDoubleSpinBox::valueChanged, this, &FlightPathWin::settingsChanged);
    connect(mSdk, &QComboBox::currentIndexChanged, this, &FlightPathWin::settingsChanged);
    for (PathView *view : {mTop, mSide}) {
        // A pan or zoom by hand ends following, so later layouts and resizes keep the user's
        // framing, and the other view takes the same scale.
        connect(view, &PathView::viewMoved, this, [this, view] {
            mFollow = false;
            shareScale(view);
        });
        // A resize refits only while following.
        connect(view, &PathView::resized, this, [this] {
            if (mFollow)
                fitViews();
        });
    }
}

// A text area that has been deleted leaves the QPointer null, which reads as empty text and so an
// empty plan.
QString FlightPathWin::originalText() const
{
    // As PLAY reads the form: a long line goes on over marked paragraphs.
    return mOriginal ? record::TextAreaForms::fromWidget(longlines::text(*mOriginal->document(), u"\n")) : QString();
}

void FlightPathWin::followText()
{
    // A timer that runs already draws this change too: restarting it would
    // hold the drawing back for as long as a recording goes on.
    if (!mRedraw.isActive())
        mRedraw.start();
}

// Stopping the timer drops a redraw already due, since the text is read now.
void FlightPathWin::refresh()
{
    mRedraw.stop();
    QString text = originalText();
    // layOut gets the previous path (moved in) and the previous text; mText is replaced only
    // afterwards, so it is always the text the current path was made from.
    mScene.path = plan::layOut(text, mScene.settings.sdk, std::move(mScene.path), mText);
    mText = std::move(text);
    // Step indices of the previous path do not hold for the new one, so no step is shown as being
    // flown.
    mScene.flownStep = -1;
    mTop->pathChanged();
    mSide->pathChanged();
    // The check runs on the new path with the current settings after both views have taken it in.
    mResult = plan::check(mScene.path, mScene.settings);
    showResult();
    if (mFollow)
        fitViews();
}

void FlightPathWin::showResult()
{
    mSummary->setText(plan::countText(mResult) + u' ' + plan::summaryText(mResult.summary));
    mProblems->clear();
    for (const plan::Problem &p : mResult.problems) {
        auto *item = new QListWidgetItem(plan::problemLine(p), mProblems);
        // The problem's line number rides on the item; selectProblemLine subtracts one from it, so
        // it is counted from 1.
        item->setData(Qt::UserRole, p.line);
    }
}

// A whole new CheckSettings is built from all controls, so a signal from any one of them gives the
// same result.
void FlightPathWin::settingsChanged()
{
    plan::CheckSettings s;
    s.ceilingCm = mCeiling->value() * kCmPerM;
    for (QDoubleSpinBox *edge : mRoomEdges)
        edge->setEnabled(mRoom->isChecked());
    // With the box unchecked s.room stays empty, which the views and the check read as no room.
    if (mRoom->isChecked()) {
        s.room = plan::RoomBox{mRoomEdges[0]->value() * kCmPerM, mRoomEdges[1]->value() * kCmPerM,
                               mRoomEdges[2]->value() * kCmPerM, mRoomEdges[3]->value() * kCmPerM};
    }
    s.sdk = plan::Sdk(mSdk->currentData().toInt());
    // Saved and emitted before anything is redrawn, so the new values go out even while a playback
    // runs.
    plan::saveCheckSettings(s);
    emit checkSettingsChanged(s);
    // Compared with the old settings before they are replaced.
    const bool newVersion = s.sdk != mScene.settings.sdk;
    mScene.settings = s;
    // While playing, an SDK change only re-checks the path already drawn; the played plan's layout
    // stays as it is.
    if (newVersion && !mPlaying) {
        refresh();   // the plan reads differently
        return;
    }
    // Other changes keep the layout and only re-check it; the views redraw for the new ceiling or
    // room lines and, when following, refit because the room widens the bounds.
    mResult = plan::check(mScene.path, s);
    showResult();
    updateViews();
    if (mFollow)
        fitViews();
}

void FlightPathWin::followDroneSdk(plan::Sdk sdk)
{
    // QComboBox signals only a change of index, so a different version runs settingsChanged
    // (saved, emitted, applied) and the same version does nothing.
    mSdk->setCurrentIndex(mSdk->findData(int(sdk)));
}

// Nothing happens when the row has no item or the text area is gone.
void FlightPathWin::selectProblemLine(int row)
{
    QListWidgetItem *item = mProblems->item(row);
    if (!item || !mOriginal)
        return;
    // The stored line is counted from 1 and selectLine takes one counted from 0; a null cursor,
    // when the line no longer exists, leaves the selection as it was.
    const QTextCursor cursor = longlines::selectLine(*mOriginal->document(), item->data(Qt::UserRole).toInt() - 1);
    if (cursor.isNull())
        return;
    // The area is revealed before the cursor is set, so the selection is made in an area already
    // shown.
    if (mRevealOriginal)
        mRevealOriginal();
    mOriginal->setTextCursor(cursor);
    mOriginal->ensureCursorVisible();
}

// Following is turned back on, so later layouts and resizes refit too.
void FlightPathWin::fit()
{
    mFollow = true;
    fitViews();
}

void FlightPathWin::fitViews()
{
    // One scale for both, so that lengths compare: the one that shows all
    // in the tighter view.
    const double scale = std::min(mTop->fittedState().pixelsPerCm, mSide->fittedState().pixelsPerCm);
    // Each view is then centred on its own bounds at that scale: a top fit of 0.8 px/cm and a side
    // fit of 0.5 px/cm give both 0.5.
    mTop->setViewState(mTop->fittedState(scale));
    mSide->setViewState(mSide->fittedState(scale));
}

// Only the scale is copied, each view keeps its own centre; setScale emits no viewMoved, so the
// two views do not pass the change back and forth.
void FlightPathWin::shareScale(PathView *from)
{
    PathView *other = from == mTop ? mSide : mTop;
    if (other->viewState().pixelsPerCm != from->viewState().pixelsPerCm)
        other->setScale(from->viewState().pixelsPerCm);
}

void FlightPathWin::updateViews()
{
    mTop->update();
    mSide->update();
}

void FlightPathWin::playbackStarted()
{
    // The plan as it stands now is what is played.
    refresh();
    // mPlaying is set after the refresh, so that refresh still runs while later timed refreshes
    // are skipped until playbackStopped.
    mPlaying = true;
    // A new flight starts with an empty measured track.
    clearMeasuredTrack();
    mScene.marker = mScene.path.start;
    // The schedule time restarts at 0 at PLAY; moveMarker adds the time mSinceStep has counted
    // since.
    mStepAtMs = 0;
    mSinceStep.start();
    mMarkerTimer.start();
    updateViews();
}

void FlightPathWin::playbackStep(int lineNumber, qint64 elapsedMs)
{
    // stepOfLine gives a negative index for a line that has no step; the sent time is then used as
    // it is.
    const qsizetype k = mScene.path.stepOfLine(lineNumber);
    mScene.flownStep = k;
    // On the schedule, never before the step itself.
    mStepAtMs = k >= 0 ? std::max(elapsedMs, mScene.path.steps[k].dueMs) : elapsedMs;
    mSinceStep.start();
    mScene.marker = mScene.path.poseAt(mStepAtMs);
    updateViews();
}

void FlightPathWin::moveMarker()
{
    qint64 t = mStepAtMs + mSinceStep.elapsed();
    const qsizetype k = mScene.flownStep;
    if (k >= 0) {
        // The next step is not flown before the player sends it.
        const plan::Step &s = mScene.path.steps[k];
        // The marker stops at what record::addWait gives for the step's due time and the longer of
        // its wait and its motion's duration, until playbackStep brings the next step.
        t = std::min(t, record::addWait(s.dueMs, std::max(s.waitMs, s.motion.durationMs)));
    }
    mScene.marker = mScene.path.poseAt(t);
    updateViews();
}

void FlightPathWin::playbackStopped()
{
    // The flown step goes back to -1 and the marker is emptied, so the views draw neither.
    mPlaying = false;
    mMarkerTimer.stop();
    mScene.flownStep = -1;
    mScene.marker.reset();
    updateViews();
    // What was recorded meanwhile is drawn now.
    followText();
}

void FlightPathWin::addMeasuredPosition(int missionPadId, double x, double y, double z)
{
    // Pad ids outside 1..kPadCount are dropped; whether a redraw is scheduled depends on
    // flightview::addMeasured's result.
    if (missionPadId < 1 || missionPadId > plan::kPadCount)
        return;
    if (flightview::addMeasured(mScene.measured, {missionPadId, plan::Point{x, y, z}}))
        measuredChanged();
}

void FlightPathWin::clearMeasuredTrack()
{
    mScene.measured.clear();
    // The reset count changes so each view's cached track image, which records it, is rebuilt even
    // if new points arrive before the view repaints.
    ++mScene.measuredResets;
    measuredChanged();
}

void FlightPathWin::measuredChanged()
{
    // States come ten times a second, or a thousand in a flood: the views
    // are drawn once per period at the most.
    if (!mTrackRedraw.isActive())
        mTrackRedraw.start();
}

bool FlightPathWin::exportTo(const QString &file) const
{
    // A view never shown has an empty size and is exported at its sizeHint: two such views give
    // 420 + 8 + 420 = 848 by 320 pixels.
    const QSize top = mTop->size().isEmpty() ? mTop->sizeHint() : mTop->size();
    const QSize side = mSide->size().isEmpty() ? mSide->sizeHint() : mSide->size();
    const QSize whole(top.width() + kExportGapPx + side.width(), std::max(top.height(), side.height()));
    // The side view is drawn after shifting the painter by the top view's width plus the gap; each
    // view clips itself to its own size.
    const auto draw = [&](QPainter &painter) {
        mTop->paint(painter, top, PathView::Target::File);
        painter.translate(top.width() + kExportGapPx, 0);
        mSide->paint(painter, side, PathView::Target::File);
    };
    // The suffix alone picks the format: "svg" in any letter case gives SVG, any other name a PNG.
    if (QFileInfo(file).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(whole);
        // Size and view box are both in pixels, so one SVG unit is one pixel at the export
        // resolution.
        svg.setViewBox(QRect(QPoint(0, 0), whole));
        svg.setResolution(kExportDpi);
        svg.setTitle(windowTitle());
        QPainter painter;
        // begin fails when the file cannot be opened, and false is returned; otherwise end's
        // result is returned.
        if (!painter.begin(&svg))
            return false;
        draw(painter);
        return painter.end();
    }
    QImage image(whole, QImage::Format_ARGB32_Premultiplied);
    // The white fill covers the gap and the height below the shorter view, which would otherwise
    // stay transparent.
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image.save(file, "PNG");
}

void FlightPathWin::exportPng()
{
    // A cancelled dialog gives an empty name and nothing is written.
    const QString file = dialogs::getSaveFile(this, FileTypes1::PNGTYPE, QStringLiteral("FlightPath.png"));
    if (!file.isEmpty())
        exportTo(file);
}

void FlightPathWin::exportSvg()
{
    const QString file = dialogs::getSaveFile(this, FileTypes1::SVGTYPE, QStringLiteral("FlightPath.svg"));
    if (!file.isEmpty())
        exportTo(file);
}
