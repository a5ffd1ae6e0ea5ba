// The Telemetry window: its layout, the states it is fed, the view's
// controls and the timed redraw.

#include "ui/telemetry/TelemetryWin.h"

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

constexpr Group kGroups[flightlog::kPlotGroups] = {Group::Height, Group::Battery,
                                                   Group::Attitude, Group::Speed,
                                                   Group::Temperature, Group::Barometer};
// One wheel notch widens or narrows the time axis by this factor.
constexpr double kZoomPerNotch = 1.25;
// The time axis's title, under the lowest plot.
const char *const kTimeTitle = "time since Connect (s)";
// The plots' shares of the height.
constexpr int kPlotStretch = 4;
constexpr int kLowestPlotStretch = 5;

int plotIndex(Group group)
{
    return int(group) - int(Group::Height);
}

QPushButton *addButton(QHBoxLayout *row, const char *name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    row->addWidget(button);
    return button;
}

// The lowest and highest value of the drawn points; NaN for none.
std::pair<double, double> valueSpan(const QList<QList<QPointF>> &drawn)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const QList<QPointF> &points : drawn)
        for (const QPointF &p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    if (low > high)
        return {std::nan(""), std::nan("")};
    return {low, high};
}

// "h 30 cm", "pitch -2°", "bat -" (no value yet).
QString valueText(const flightlog::Column &column, double value)
{
    const QString unit = column.unit.toString();
    return QStringLiteral("%1 %2%3%4")
        .arg(QString(column.name), std::isnan(value) ? QStringLiteral("-") : QString::number(value),
             unit.isEmpty() || unit == u"°" ? QString() : QStringLiteral(" "), unit);
}

} // namespace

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
    mLiveButton->setEnabled(false);
    mPauseButton = addButton(buttons, "pause", QStringLiteral("Pause"));
    mPauseButton->setCheckable(true);
    addButton(buttons, "whole", QStringLiteral("Whole flight"));
    layout->addLayout(buttons);

    mPlotArea = new QWidget;
    auto *plots = new QVBoxLayout(mPlotArea);
    plots->setContentsMargins(0, 0, 0, 0);
    plots->setSpacing(0);
    for (const Group group : kGroups) {
        auto *view = new PlotView(flightlog::groupTitle(group));
        mPlots[plotIndex(group)] = view;
        // The lowest plot has the time axis's labels and title below its
        // area: it gets the more room, and all the areas about as much.
        const bool lowest = group == kGroups[flightlog::kPlotGroups - 1];
        view->showTimeLabels(lowest, lowest ? QString::fromLatin1(kTimeTitle) : QString());
        plots->addWidget(view, lowest ? kLowestPlotStretch : kPlotStretch);
    }
    // One curve per plotted column, named by its meaning, key and unit.
    const QList<flightlog::Column> &columns = flightlog::columns();
    mCurves.fill(nullptr, columns.size());
    // The curves of one plot in colours told apart at a glance.
    static const QColor kCurveColours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xe0, 0x6c, 0x00),
                                           QColor(0x2c, 0x9a, 0x2c)};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].group == Group::None)
            continue;
        auto *curve = new QLineSeries;
        curve->setName(flightlog::curveName(columns[i]));
        PlotView *view = plot(columns[i].group);
        // One pixel wide: the fast way to draw a line of many points.
        QPen pen(kCurveColours[view->chart()->series().size() % std::size(kCurveColours)]);
        pen.setWidth(0);
        curve->setPen(pen);
        view->addSeries(curve);
        mCurves[i] = curve;
    }
    // One legend column for all, as wide as the longest name needs: the
    // plot areas line up.
    int legendWidth = 0;
    for (PlotView *view : mPlots)
        legendWidth = std::max(legendWidth, view->legendWidthNeeded());
    for (PlotView *view : mPlots)
        view->setLegendWidth(legendWidth);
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
    mProgress->setFixedWidth(QFontMetrics(font()).horizontalAdvance(u'0') * 24);
    QSizePolicy keepRoom = mProgress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    mProgress->setSizePolicy(keepRoom);
    mProgress->hide();
    status->addWidget(mProgress);
    layout->addLayout(status);

    mLoader = new flightlog::LogLoader(this);

    mRedraw = new QTimer(this);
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
    connect(mPauseButton, &QPushButton::toggled, this, &TelemetryWin::Pause_Action);
    connect(mScroll, &QScrollBar::valueChanged, this, &TelemetryWin::Scroll_Action);
    for (PlotView *view : mPlots) {
        connect(view, &PlotView::hovered, this, &TelemetryWin::showCrosshair);
        connect(view, &PlotView::wheeled, this, &TelemetryWin::Plot_Wheel);
        connect(view, &PlotView::dragged, this, &TelemetryWin::Plot_Drag);
    }
    connect(mRedraw, &QTimer::timeout, this, &TelemetryWin::refresh);
    connect(mLoader, &flightlog::LogLoader::progressed, mProgress, &QProgressBar::setValue);
    connect(mLoader, &flightlog::LogLoader::loaded, this, &TelemetryWin::showLoadedLog);
    connect(mLoader, &flightlog::LogLoader::failed, this, &TelemetryWin::refuseLog);
}

// ---- fed by the drone link ----------------------------------------------

void TelemetryWin::beginFlight(qint64 startMs)
{
    mLive.begin(startMs);
    if (mShowsLog)
        Live_Action();
}

void TelemetryWin::addState(qint64 receivedMs, const telemetry::KeyTable &state)
{
    mLive.addState(receivedMs, state);
    if (!mShowsLog)
        scheduleRefresh();
}

// ---- what is shown -------------------------------------------------------

const flightlog::Flight &TelemetryWin::shownFlight() const
{
    return mShowsLog ? mOpened : mLive;
}

flightlog::TimeRange TelemetryWin::shownRange() const
{
    return mView.range(shownFlight().lastTime());
}

PlotView *TelemetryWin::plot(Group group) const
{
    return mPlots[plotIndex(group)];
}

QLineSeries *TelemetryWin::curve(int column) const
{
    return mCurves.value(column, nullptr);
}

QString TelemetryWin::readout() const
{
    if (std::isnan(mCrosshairTime))
        return QString();
    QStringList parts{QStringLiteral("%1 s").arg(QString::number(mCrosshairTime, 'f', 1))};
    for (const PlotView *view : mPlots)
        parts << view->readout();
    return parts.join(QStringLiteral("  |  "));
}

QString TelemetryWin::message() const
{
    return mMessage->text();
}

void TelemetryWin::scheduleRefresh()
{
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
    mRedraw->stop();
    const flightlog::Flight &flight = shownFlight();
    const double last = flight.lastTime();
    const flightlog::TimeRange shown = mView.range(last);
    const QList<flightlog::Column> &columns = flightlog::columns();
    for (PlotView *view : mPlots) {
        // A column of kPixelsPerColumn takes two points: about one point
        // per pixel across, however long the stretch.
        const int pixelColumns =
            std::max(1, int(view->chart()->plotArea().width()) / kPixelsPerColumn);
        QList<QLineSeries *> curves;
        QList<QList<QPointF>> drawn;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (!mCurves[i] || plot(columns[i].group) != view)
                continue;
            curves << mCurves[i];
            drawn << flight.series(int(i)).pointsToDraw(shown.from, shown.to, pixelColumns);
        }
        // A chart lays out every curve again at each change of an axis:
        // the curves are emptied first, so only their new points are laid
        // out, once.
        for (QLineSeries *curve : curves)
            curve->clear();
        view->setTimeRange(shown.from, shown.to);
        const auto [lowest, highest] = valueSpan(drawn);
        view->setValueSpan(lowest, highest);
        for (qsizetype k = 0; k < curves.size(); ++k)
            view->showPoints(curves[k], drawn[k]);
    }
    updateScrollBar(shown, last);
    showCrosshair(mCrosshairTime);
}

void TelemetryWin::updateScrollBar(const flightlog::TimeRange &shown, double last)
{
    // In ms: an hour is 3.6 million, well inside an int.
    const QSignalBlocker quiet(mScroll);
    const double span = shown.to - shown.from;
    mScroll->setRange(0, int(std::lround(flightlog::TimeView::latestFrom(span, last) * 1000)));
    mScroll->setPageStep(std::max(1, int(std::lround(span * 1000))));
    mScroll->setSingleStep(std::max(1, mScroll->pageStep() / 10));
    mScroll->setValue(int(std::lround(shown.from * 1000)));
}

void TelemetryWin::showCrosshair(double t)
{
    mCrosshairTime = t;
    for (PlotView *view : mPlots)
        view->setCrosshair(t);
    if (std::isnan(t)) {
        mReadout->clear();
        for (PlotView *view : mPlots)
            view->setReadout({});
        return;
    }
    mReadout->setText(QStringLiteral("at %1 s").arg(QString::number(t, 'f', 1)));
    const flightlog::Flight &flight = shownFlight();
    // After the flight's last state nothing is known yet.
    const bool known = !flight.isEmpty() && t <= flight.lastTime();
    const QList<flightlog::Column> &columns = flightlog::columns();
    for (PlotView *view : mPlots) {
        // In the order the curves were added to the plot.
        QStringList values;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (mCurves[i] && plot(columns[i].group) == view)
                values << valueText(columns[i], known ? flight.series(int(i)).valueAt(t) : qQNaN());
        view->setReadout(values);
    }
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
    const QSignalBlocker quiet(mPauseButton);
    mPauseButton->setChecked(false);
    refresh();
}

void TelemetryWin::Scroll_Action(int valueMs)
{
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
