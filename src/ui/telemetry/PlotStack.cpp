// Plots stacked on one time axis.

#include "ui/telemetry/PlotStack.h"

#include "flightlog/Flight.h"
#include "ui/telemetry/PlotView.h"

#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using flightlog::Group;

namespace {

// The plots' shares of the height.
constexpr int kPlotStretch = 4;
constexpr int kLowestPlotStretch = 5;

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

PlotStack::PlotStack(const QList<Group> &groups, const QString &timeTitle, QWidget *parent)
    : QWidget(parent), mGroups(groups)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Group group : groups) {
        auto *view = new PlotView(flightlog::groupTitle(group));
        mPlots << view;
        // The lowest plot has the time axis's labels and title below its
        // area: it gets the more room, and all the areas about as much.
        const bool lowest = group == groups.last();
        view->showTimeLabels(lowest, lowest ? timeTitle : QString());
        layout->addWidget(view, lowest ? kLowestPlotStretch : kPlotStretch);
        connect(view, &PlotView::hovered, this, &PlotStack::hovered);
        connect(view, &PlotView::wheeled, this, &PlotStack::wheeled);
        connect(view, &PlotView::dragged, this, &PlotStack::dragged);
        connect(view, &PlotView::clicked, this, &PlotStack::clicked);
    }
    // One curve per plotted column, named by its meaning, key and unit.
    const QList<flightlog::Column> &columns = flightlog::columns();
    mCurves.fill(nullptr, columns.size());
    // The curves of one plot in colours told apart at a glance.
    static const QColor kCurveColours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0xe0, 0x6c, 0x00),
                                           QColor(0x2c, 0x9a, 0x2c)};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        PlotView *view = plot(columns[i].group);
        if (!view)
            continue;
        auto *curve = new QLineSeries;
        curve->setName(flightlog::curveName(columns[i]));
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
    for (PlotView *view : std::as_const(mPlots))
        legendWidth = std::max(legendWidth, view->legendWidthNeeded());
    for (PlotView *view : std::as_const(mPlots))
        view->setLegendWidth(legendWidth);
}

PlotView *PlotStack::plot(Group group) const
{
    const qsizetype at = mGroups.indexOf(group);
    return at < 0 ? nullptr : mPlots[at];
}

void PlotStack::draw(const flightlog::Flight &flight, const flightlog::TimeRange &shown)
{
    const QList<flightlog::Column> &columns = flightlog::columns();
    for (PlotView *view : std::as_const(mPlots)) {
        // A column of kPixelsPerColumn takes two points: about one point
        // per pixel across, however long the stretch.
        const int pixelColumns = std::max(1, int(view->chart()->plotArea().width()) / kPixelsPerColumn);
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
}

void PlotStack::showCrosshair(const flightlog::Flight &flight, double t)
{
    for (PlotView *view : std::as_const(mPlots))
        view->setCrosshair(t);
    if (std::isnan(t)) {
        for (PlotView *view : std::as_const(mPlots))
            view->setReadout({});
        return;
    }
    // After the flight's last state nothing is known yet.
    const bool known = !flight.isEmpty() && t <= flight.lastTime();
    const QList<flightlog::Column> &columns = flightlog::columns();
    for (PlotView *view : std::as_const(mPlots)) {
        // In the order the curves were added to the plot.
        QStringList values;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (mCurves[i] && plot(columns[i].group) == view)
                values << valueText(columns[i], known ? flight.series(int(i)).valueAt(t) : qQNaN());
        view->setReadout(values);
    }
}

void PlotStack::setGaps(const QList<flightlog::TimeRange> &gaps)
{
    for (PlotView *view : std::as_const(mPlots))
        view->setGaps(gaps);
}
