// The Telemetry window: its layout, the states it is fed, the view's
// controls and the timed redraw.

#include "ui/telemetry/TelemetryWin.h"

#include "ui/telemetry/PlotStack.h"
#include "ui/telemetry/PlotView.h"

#include "flightlog/Writer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using flightlog::Group;

namespace {

// The plot groups in the order they are handed to PlotStack, one per plot; the array's size is
// fixed by flightlog::kPlotGroups, so a group added there needs an entry here.
constexpr Group kGroups[flightlog::kPlotGroups] = {Group::Height, Group::Battery,
                                                   Group::Attitude, Group::Speed,
                                                   Group::Temperature, Group::Barometer};
// One wheel notch widens or narrows the time axis by this factor.
constexpr double kZoomPerNotch = 1.25;
// The time axis's title, under the lowest plot.
const char *const kTimeTitle = "time since Connect (s)";

// The object name is how bindEvents() and the window's users find the button; for buttons whose
// pointer is not kept, it is the only way to reach them.
QPushButton *addButton(QHBoxLayout *row, const char *name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    row->addWidget(button);
    return button;
}

} // namespace

// buildControls() must come before bindEvents(), which looks up the buttons by name and connects
// the plot stack, loader and timer it creates. The closing refresh() draws the empty live flight
// and sets up the scroll bar. A NaN crosshair time means no crosshair.
TelemetryWin::TelemetryWin(const QString &flightLogFolder)
    : mFlightLogFolder(flightLogFolder.isEmpty() ? flightlog::Writer::defaultFolder()
                                                 : flightLogFolder),
      mCrosshairTime(std::numeric_limits<double>::quiet_NaN())
{
    setWindowTitle(QStringLiteral("Telemetry"));
    buildControls();
    bindEvents();
    refresh();
}

TelemetryWin::~TelemetryWin() = default;

void TelemetryWin::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    addButton(buttons, "open", QStringLiteral("Open..."));
    addButton(buttons, "exportPng", QStringLiteral("Export PNG..."));
    addButton(buttons, "exportCsv", QStringLiteral("Export CSV..."));
    buttons->addStretch();
    // The crosshair's time, in a place of its own as wide as the longest.
    mReadout = new QLabel;
    mReadout->setObjectName(QStringLiteral("readout"));
    mReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mReadout->setFixedWidth(QFontMetrics(mReadout->font()).horizontalAdvance(
                                QStringLiteral("at 00000.0 s")) + 12);
    buttons->addWidget(mReadout);
    buttons->addSpacing(12);
    mLiveButton = addButton(buttons, "live", QStringLiteral("Live"));
    // The window starts on the live flight, so Live has nothing to do until a log is opened or is
    // being read.
    mLiveButton->setEnabled(false);
    mPauseButton = addButton(buttons, "pause", QStringLiteral("Pause"));
    mPauseButton->setCheckable(true);
    addButton(buttons, "whole", QStringLiteral("Whole flight"));
    layout->addLayout(buttons);

    mPlotArea = new PlotStack(QList<Group>(std::begin(kGroups), std::end(kGroups)),
                              QString::fromLatin1(kTimeTitle));
    layout->addWidget(mPlotArea, 1);

    mScroll = new QScrollBar(Qt::Horizontal);
    mScroll->setObjectName(QStringLiteral("scroll"));
    layout->addWidget(mScroll);
    auto *status = new QHBoxLayout;
    // A long message (a path) is cut at the window's edge, never widens it.
    mMessage = new QLabel;
    mMessage->setObjectName(QStringLiteral("message"));
    mMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(mMessage, 1);
    mProgress = new QProgressBar;
    mProgress->setObjectName(QStringLiteral("progress"));
    mProgress->setRange(0, 100);
    // The bar keeps its room while hidden, so the message beside it does not reflow each time a
    // read starts or ends.
    mProgress->setFixedWidth(QFontMetrics(font()).horizontalAdvance(u'0') * 24);
    QSizePolicy keepRoom = mProgress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    mProgress->setSizePolicy(keepRoom);
    mProgress->hide();
    status->addWidget(mProgress);
    layout->addLayout(status);

    mLoader = new flightlog::LogLoader(this);

    mRedraw = new QTimer(this);
    // Single-shot, and started only when it is not already running: every state that arrives while
    // it runs shares one redraw, at most kRedrawIntervalMs after the first of them.
    mRedraw->setSingleShot(true);
    mRedraw->setInterval(kRedrawIntervalMs);
    resize(900, 860);
}

void TelemetryWin::bindEvents()
{
    const auto bind = [this](const char *name, auto handler) {
        connect(findChild<QPushButton *>(QLatin1String(name)), &QPushButton::clicked, this, handler);
    };
    bind("open", [this] { Open_Action(); });
    bind("exportPng", [this] { ExportPng_Action(); });
    bind("exportCsv", [this] { ExportCsv_Action(); });
    bind("live", [this] { Live_Action(); });
    bind("whole", [this] { Whole_Action(); });
    // Pause is bound to toggled, not clicked, so setChecked() calls also run Pause_Action unless a
    // QSignalBlocker silences them.
    connect(mPauseButton, &QPushButton::toggled, this, &TelemetryWin::Pause_Action);
    connect(mScroll, &QScrollBar::valueChanged, this, &TelemetryWin::Scroll_Action);
    connect(mPlotArea, &PlotStack::hovered, this, &TelemetryWin::showCrosshair);
    connect(mPlotArea, &PlotStack::wheeled, this, &TelemetryWin::Plot_Wheel);
    connect(mPlotArea, &PlotStack::dragged, this, &TelemetryWin::Plot_Drag);
    connect(mRedraw, &QTimer::timeout, this, &TelemetryWin::refresh);
    connect(mLoader, &flightlog::LogLoader::progressed, mProgress, &QProgressBar::setValue);
    connect(mLoader, &flightlog::LogLoader::loaded, this, &TelemetryWin::showLoadedLog);
    connect(mLoader, &flightlog::LogLoader::failed, this, &TelemetryWin::refuseLog);
}

// ---- fed by the drone link ----------------------------------------------

void TelemetryWin::beginFlight(qint64 startMs)
{
    mLive.begin(startMs);
    // A new flight brings the window back from a shown log; Live_Action also abandons a read that
    // is still running.
    if (mShowsLog)
        Live_Action();
}

void TelemetryWin::addState(qint64 receivedMs, const telemetry::KeyTable &state)
{
    mLive.addState(receivedMs, state);
    // While a log is shown, states are still stored but nothing is redrawn; they appear once Live
    // is pressed.
    if (!mShowsLog)
        scheduleRefresh();
}

// ---- what is shown -------------------------------------------------------

const flightlog::Flight &TelemetryWin::shownFlight() const
{
    // mShowsLog picks the flight; every drawing, export and view step below reads from whichever
    // it selects.
    return mShowsLog ? mOpened : mLive;
}

flightlog::TimeRange TelemetryWin::shownRange() const
{
    return mView.range(shownFlight().lastTime());
}

PlotView *TelemetryWin::plot(Group group) const
{
    return mPlotArea->plot(group);
}

QLineSeries *TelemetryWin::curve(int column) const
{
    return mPlotArea->curve(column);
}

QString TelemetryWin::readout() const
{
    // Each plot's readout already joins its curves' texts with two spaces; the plots are separated
    // here by " | ", after the time.
    if (std::isnan(mCrosshairTime))
        return QString();
    QStringList parts{QStringLiteral("%1 s").arg(QString::number(mCrosshairTime, 'f', 1))};
    for (const PlotView *view : mPlotArea->plots())
        parts << view->readout();
    return parts.join(QStringLiteral("  |  "));
}

QString TelemetryWin::message() const
{
    return mMessage->text();
}

void TelemetryWin::scheduleRefresh()
{
    // A hidden window never starts the timer; showEvent() draws what was missed.
    if (isVisible() && !mRedraw->isActive())
        mRedraw->start();
}

void TelemetryWin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void TelemetryWin::refresh()
{
    // Stopping the timer keeps a pending timed redraw from repeating this one.
    mRedraw->stop();
    const flightlog::Flight &flight = shownFlight();
    const double last = flight.lastTime();
    const flightlog::TimeRange shown = mView.range(last);
    mPlotArea->draw(flight, shown);
    updateScrollBar(shown, last);
    // The crosshair stays at the same time, and its values are looked up again in the data just
    // drawn.
    showCrosshair(mCrosshairTime);
}

void TelemetryWin::updateScrollBar(const flightlog::TimeRange &shown, double last)
{
    // In ms: an hour is 3.6 million, well inside an int.
    const QSignalBlocker quiet(mScroll);
    // The blocker keeps setValue() from reaching Scroll_Action, which would turn Pause on. For
    // example, showing 20 s to 50 s gives a page step of 30000 ms, a single step of 3000 ms and a
    // value of 20000. The max(1, …) keeps the steps positive when the span is zero.
    const double span = shown.to - shown.from;
    mScroll->setRange(0, int(std::lround(flightlog::TimeView::latestFrom(span, last) * 1000)));
    mScroll->setPageStep(std::max(1, int(std::lround(span * 1000))));
    mScroll->setSingleStep(std::max(1, mScroll->pageStep() / 10));
    mScroll->setValue(int(std::lround(shown.from * 1000)));
}

void TelemetryWin::showCrosshair(double t)
{
    mCrosshairTime = t;
    // The plots take their values at t from the flight on show, whether live or opened.
    mPlotArea->showCrosshair(shownFlight(), t);
    if (std::isnan(t))
        mReadout->clear();
    else
        mReadout->setText(QStringLiteral("at %1 s").arg(QString::number(t, 'f', 1)));
}

// ---- the buttons and the mouse -------------------------------------------

void TelemetryWin::Live_Action()
{
    if (mLoader->isLoading()) {
        mLoader->cancel();
        mProgress->hide();
        report(QString());
    }
    mShowsLog = false;
    mLiveButton->setEnabled(false);
    // Not blocked: when Pause was on, this also runs Pause_Action(false).
    mPauseButton->setChecked(false);
    mView.follow();
    refresh();
}

void TelemetryWin::Pause_Action(bool paused)
{
    if (paused)
        mView.freeze(shownFlight().lastTime());
    else
        mView.follow();
    refresh();
}

void TelemetryWin::Whole_Action()
{
    // The whole flight, growing with it: the view follows, Pause is off.
    mView.showWhole();
    // Blocked because Pause_Action(false) would call follow() and replace showWhole().
    const QSignalBlocker quiet(mPauseButton);
    mPauseButton->setChecked(false);
    refresh();
}

void TelemetryWin::Scroll_Action(int valueMs)
{
    // The scroll bar works in ms. Pause is checked with its signal blocked, because
    // Pause_Action(true) would freeze at the last time and undo showFrom().
    mView.showFrom(valueMs / 1000.0, shownFlight().lastTime());
    const QSignalBlocker quiet(mPauseButton);
    mPauseButton->setChecked(true);
    refresh();
}

void TelemetryWin::Plot_Wheel(double steps, double t)
{
    const double last = shownFlight().lastTime();
    const flightlog::TimeRange shown = mView.range(last);
    // Away from the user zooms in, as maps and editors do.
    mView.zoom(std::pow(kZoomPerNotch, -steps), std::isnan(t) ? (shown.from + shown.to) / 2 : t,
               last);
    refresh();
}

void TelemetryWin::Plot_Drag(double seconds)
{
    // Like scrolling, a drag leaves the view where the user put it, so Pause is checked without
    // running Pause_Action.
    mView.pan(seconds, shownFlight().lastTime());
    const QSignalBlocker quiet(mPauseButton);
    mPauseButton->setChecked(true);
    refresh();
}

void TelemetryWin::report(const QString &text)
{
    mMessage->setText(text);
    // Cut at the window's edge, it reads whole here.
    mMessage->setToolTip(text);
}
