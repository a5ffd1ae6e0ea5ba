// A plot of the Telemetry window and its mouse.

#include "ui/telemetry/PlotView.h"

#include "flightlog/Scale.h"
#include "flightlog/TimeView.h"

#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <QWheelEvent>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// A wheel notch is 120 eighths of a degree.
constexpr double kEighthsPerNotch = 120;
// Labels of the time axis stand at least this far apart.
constexpr int kTimeLabelSpacingPx = 70;
// Labels of the value axis stand at least this many text lines apart.
constexpr double kValueLabelSpacingLines = 1.6;
// Between the title and the values, and between two values.
constexpr int kReadoutGapPx = 14;
// Between the plot area and the legend's column.
constexpr int kLegendGapPx = 8;
// Between a value label and the plot area.
constexpr int kValueLabelGapPx = 6;
// Below a plot area without time labels.
constexpr int kBareEdgePx = 4;
// A press and release at most this far apart is a click.
constexpr int kClickSlopPx = 3;
} // namespace

PlotView::PlotView(const QString &title, QWidget *parent)
    : QChartView(new QChart, parent), mCrosshairTime(kNoValue), mLowest(kNoValue),
      mHighest(kNoValue)
{
    QChart *plot = chart();
    // The chart's own backgrounds keep the place of its first layout when
    // the plot area is placed by hand: grown, the curves would run on past
    // them. The plot area's background is drawn here instead.
    plot->setBackgroundVisible(false);
    plot->setPlotAreaBackgroundVisible(false);
    mAreaBackground = new QGraphicsRectItem(plot);
    mAreaBackground->setPen(Qt::NoPen);
    mAreaBackground->setBrush(Qt::white);
    mAreaBackground->setZValue(-1);
    // The title and the readout share the line above the plot area, laid
    // out by placeArea(): a chart's own title would take a line of its own
    // from a plot that has few.
    mHeading = new QGraphicsSimpleTextItem(title, plot);
    QFont bold = mHeading->font();
    bold.setBold(true);
    mHeading->setFont(bold);
    mTimeTitle = new QGraphicsSimpleTextItem(plot);
    // The legend stands in a column of its own beside the plot area.
    plot->legend()->detachFromChart();
    plot->legend()->setBackgroundVisible(false);
    plot->legend()->setAlignment(Qt::AlignLeft);
    mTimeAxis = new QValueAxis(plot);
    mTimeAxis->setLabelFormat(QStringLiteral("%g"));
    mValueAxis = new QValueAxis(plot);
    mValueAxis->setLabelsVisible(false);   // placeValueLabels() draws them
    for (QValueAxis *axis : {mTimeAxis, mValueAxis}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    plot->addAxis(mTimeAxis, Qt::AlignBottom);
    plot->addAxis(mValueAxis, Qt::AlignLeft);
    mCrosshair = new QGraphicsLineItem(plot);
    mCrosshair->setPen(QPen(Qt::darkGray, 0, Qt::DashLine));
    mCrosshair->setZValue(10);
    mCrosshair->hide();
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setMinimumHeight(6 * QFontMetrics(font()).height());
    // The window follows the time axis's range: keep the line on its time.
    connect(mTimeAxis, &QValueAxis::rangeChanged, this, [this] { setCrosshair(mCrosshairTime); });
    connect(plot, &QChart::plotAreaChanged, this, [this] { setCrosshair(mCrosshairTime); });
    placeValueTicks();
}

void PlotView::addSeries(QAbstractSeries *series)
{
    chart()->addSeries(series);
    series->attachAxis(mTimeAxis);
    series->attachAxis(mValueAxis);
    auto *item = new QGraphicsSimpleTextItem(chart());
    item->hide();
    mReadoutItems << item;
}

void PlotView::showPoints(QXYSeries *curve, const QList<QPointF> &points) const
{
    const QRectF shown(mTimeAxis->min(), mValueAxis->min(), mTimeAxis->max() - mTimeAxis->min(),
                       mValueAxis->max() - mValueAxis->min());
    curve->replace(roundBreaks(points, shown));
}

QList<QPointF> PlotView::roundBreaks(const QList<QPointF> &points, const QRectF &shown)
{
    QList<QPointF> out;
    out.reserve(points.size());
    // Far enough out that the chart clips every piece of the way round.
    const double across = std::max(shown.width(), 1.0);
    const double up = std::max(shown.height(), 1.0);
    const double left = shown.left() - across;
    const double above = shown.bottom() + up;   // a QRectF's bottom: its largest y
    const double below = shown.top() - up;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points[i];
        if (!std::isnan(p.y())) {
            out << p;
            continue;
        }
        if (out.isEmpty() || i + 1 == points.size() || std::isnan(points[i + 1].y()))
            continue;
        const QPointF from = out.last();
        const QPointF to = points[i + 1];
        const double leave = from.y() >= to.y() ? above : below;
        const double enter = from.y() >= to.y() ? below : above;
        out << QPointF(from.x(), leave) << QPointF(left, leave) << QPointF(left, enter)
            << QPointF(to.x(), enter);
    }
    return out;
}

void PlotView::resizeEvent(QResizeEvent *event)
{
    QChartView::resizeEvent(event);
    placeArea();
}

void PlotView::placeArea()
{
    // Fixed distances from the edges, the same in every plot of the
    // window: their areas then share one time scale to the pixel, and the
    // crosshair stands at the same x in all. Room for labels such as
    // "-1000.5" on the left, the title line above, the time labels (and
    // the time axis's title) below, the legend on the right.
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int left = metrics.horizontalAdvance(QStringLiteral("-00000.0")) + 12;
    const int right = metrics.horizontalAdvance(QStringLiteral("0000")) / 2 + 8
                      + (mLegendWidth > 0 ? mLegendWidth + kLegendGapPx : 0);
    const int top = line + 8;
    const int bottom = !mTimeLabelsShown ? kBareEdgePx
                       : line + 8 + (mTimeTitle->text().isEmpty() ? 0 : line + 4);
    const QRectF area(left, top, width() - left - right, height() - top - bottom);
    if (!area.isValid())
        return;
    chart()->setPlotArea(area);
    mAreaBackground->setRect(area);
    mHeading->setPos(4, 2);
    mTimeTitle->setPos(area.center().x() - mTimeTitle->boundingRect().width() / 2,
                       area.bottom() + line + 8);
    // Beside the title line too: the more lines, the fewer columns.
    chart()->legend()->setGeometry(
        QRectF(area.right() + kLegendGapPx, 0, mLegendWidth, area.bottom()));
    // With the plot area and the legend placed by hand, the chart keeps
    // its axes and grid where its last layout put them until it is laid
    // out again: grown, its curves would run on past them.
    chart()->layout()->invalidate();
    placeTimeTicks();
    placeValueTicks();
    placeReadout();
    placeGaps();
}

void PlotView::setValueSpan(double lowest, double highest)
{
    mLowest = lowest;
    mHighest = highest;
    placeValueTicks();
}

void PlotView::showTimeLabels(bool shown, const QString &title)
{
    mTimeLabelsShown = shown;
    mTimeAxis->setLabelsVisible(shown);
    // A text of its own under the labels: an axis's own title takes its
    // room from the labels of a plot area placed by hand.
    mTimeTitle->setText(shown ? title : QString());
    placeArea();
}

void PlotView::setLegendWidth(int pixels)
{
    mLegendWidth = pixels;
    placeArea();
}

int PlotView::legendWidthNeeded() const
{
    // The legend's own measure of its entries, markers and spacing.
    return int(std::ceil(chart()->legend()->effectiveSizeHint(Qt::PreferredSize).width()));
}

void PlotView::setTimeRange(double from, double to)
{
    setAxis(mTimeAxis, from, to, timeStep(from, to));
    placeGaps();
}

void PlotView::setGaps(const QList<flightlog::TimeRange> &gaps)
{
    mGaps.clear();
    for (const flightlog::TimeRange &gap : gaps)
        mGaps.append({gap.from, gap.to});
    placeGaps();
}

int PlotView::gapsShown() const
{
    return int(std::count_if(mGapItems.begin(), mGapItems.end(),
                             [](const QGraphicsRectItem *item) { return item->isVisible(); }));
}

void PlotView::placeGaps()
{
    // Light grey with a hatch, over the curves and under the crosshair.
    while (mGapItems.size() < mGaps.size()) {
        auto *item = new QGraphicsRectItem(chart());
        item->setPen(Qt::NoPen);
        QBrush hatch(QColor(0xb0, 0xb0, 0xb0), Qt::BDiagPattern);
        item->setBrush(hatch);
        item->setZValue(5);
        auto *under = new QGraphicsRectItem(item);
        under->setPen(Qt::NoPen);
        under->setBrush(QColor(0xf0, 0xf0, 0xf0));
        under->setFlag(QGraphicsItem::ItemStacksBehindParent);
        mGapItems << item;
    }
    const QRectF area = chart()->plotArea();
    const double span = mTimeAxis->max() - mTimeAxis->min();
    for (qsizetype i = 0; i < mGapItems.size(); ++i) {
        QGraphicsRectItem *item = mGapItems[i];
        if (i >= mGaps.size() || span <= 0 || !area.isValid()) {
            item->hide();
            continue;
        }
        const double from = std::max(mGaps[i].first, mTimeAxis->min());
        const double to = std::min(mGaps[i].second, mTimeAxis->max());
        if (to <= from) {
            item->hide();
            continue;
        }
        const double left = area.left() + (from - mTimeAxis->min()) / span * area.width();
        const double right = area.left() + (to - mTimeAxis->min()) / span * area.width();
        const QRectF rect(left, area.top(), std::max(1.0, right - left), area.height());
        item->setRect(rect);
        static_cast<QGraphicsRectItem *>(item->childItems().first())->setRect(rect);
        item->show();
    }
}

double PlotView::timeStep(double from, double to) const
{
    // As many time labels as fit side by side, at round numbers.
    const double labels = std::max(1.0, chart()->plotArea().width() / kTimeLabelSpacingPx);
    return flightlog::niceStep((to - from) / labels);
}

void PlotView::placeTimeTicks()
{
    setAxis(mTimeAxis, mTimeAxis->min(), mTimeAxis->max(), timeStep(mTimeAxis->min(), mTimeAxis->max()));
}

void PlotView::setAxis(QValueAxis *axis, double min, double max, double step)
{
    // The chart makes an item for each tick the range and the step give
    // at each change: a wide range with the last, narrow step would make
    // tens of thousands. The step that widens goes first, so no moment
    // has more ticks than before or after.
    if (step >= axis->tickInterval()) {
        axis->setTickInterval(step);
        axis->setRange(min, max);
    } else {
        axis->setRange(min, max);
        axis->setTickInterval(step);
    }
}

void PlotView::placeValueTicks()
{
    // As many value labels as fit one above the other with room between,
    // the lowest at or below the lowest value, the highest at or above the
    // highest, and each wholly beside the plot area.
    const QRectF area = chart()->plotArea();
    const int line = QFontMetrics(font()).height();
    const int labels = std::max(2, int(area.height() / (kValueLabelSpacingLines * line)) + 1);
    const double edge = line / 2.0 + 1;
    const double headroom = area.height() > 4 * edge ? edge / (area.height() - 2 * edge) : 0.5;
    const flightlog::ValueScale scale = flightlog::valueScale(mLowest, mHighest, labels, headroom);
    setAxis(mValueAxis, scale.low, scale.high, scale.step);
    placeValueLabels(scale);
}

void PlotView::placeValueLabels(const flightlog::ValueScale &scale)
{
    // Drawn here rather than by the chart, which cuts labels to "..." or
    // leaves them out when a plot is low.
    const QRectF area = chart()->plotArea();
    const int decimals = std::max(0, int(-std::floor(std::log10(scale.step) + 1e-9)));
    const int count = int(std::lround((scale.lastLabel - scale.firstLabel) / scale.step)) + 1;
    while (mValueLabels.size() < count) {
        auto *label = new QGraphicsSimpleTextItem(chart());
        label->setBrush(mValueAxis->labelsColor());
        mValueLabels << label;
    }
    const QFontMetrics metrics(mValueLabels.first()->font());
    mLabelValues.clear();
    for (qsizetype k = 0; k < mValueLabels.size(); ++k) {
        QGraphicsSimpleTextItem *label = mValueLabels[k];
        label->setVisible(k < count && area.isValid());
        if (!label->isVisible())
            continue;
        // No "-0" for a zero reached from below.
        double value = scale.firstLabel + k * scale.step;
        if (std::abs(value) < scale.step / 2)
            value = 0;
        mLabelValues << value;
        label->setText(QString::number(value, 'f', decimals));
        const double y = area.bottom() - (value - scale.low) / (scale.high - scale.low) * area.height();
        label->setPos(area.left() - kValueLabelGapPx - metrics.horizontalAdvance(label->text()),
                      y - metrics.height() / 2.0);
    }
}

void PlotView::setReadout(const QStringList &values)
{
    mReadout = values;
    placeReadout();
}

QString PlotView::readout() const
{
    return mReadout.join(QStringLiteral("  "));
}

void PlotView::placeReadout()
{
    // After the title, in the curves' colours, as far as the line goes.
    const QList<QAbstractSeries *> curves = chart()->series();
    const QFontMetrics metrics(mReadoutItems.isEmpty() ? font() : mReadoutItems[0]->font());
    const int end = width() - 4;
    int x = int(mHeading->boundingRect().width()) + 4 + kReadoutGapPx;
    for (qsizetype i = 0; i < mReadoutItems.size(); ++i) {
        QGraphicsSimpleTextItem *item = mReadoutItems[i];
        const QString text = mReadout.value(i);
        if (text.isEmpty() || x >= end) {
            item->hide();
            continue;
        }
        if (const auto *curve = qobject_cast<const QXYSeries *>(curves.value(i)))
            item->setBrush(curve->pen().color().darker(115));
        item->setText(metrics.elidedText(text, Qt::ElideRight, end - x));
        item->setPos(x, 2);
        item->show();
        x += metrics.horizontalAdvance(item->text()) + kReadoutGapPx;
    }
}

double PlotView::secondsPerPixel() const
{
    const QRectF area = chart()->plotArea();
    return area.width() > 0 ? (mTimeAxis->max() - mTimeAxis->min()) / area.width() : 0;
}

double PlotView::timeAt(int x) const
{
    const QRectF area = chart()->plotArea();
    const double chartX = chart()->mapFromScene(mapToScene(QPoint(x, 0))).x();
    if (area.width() <= 0 || chartX < area.left() || chartX > area.right())
        return kNoValue;
    return mTimeAxis->min() + (chartX - area.left()) * secondsPerPixel();
}

void PlotView::setCrosshair(double t)
{
    mCrosshairTime = t;
    const QRectF area = chart()->plotArea();
    const double span = mTimeAxis->max() - mTimeAxis->min();
    if (std::isnan(t) || t < mTimeAxis->min() || t > mTimeAxis->max() || span <= 0) {
        mCrosshair->hide();
        return;
    }
    const double x = area.left() + (t - mTimeAxis->min()) / span * area.width();
    mCrosshair->setLine(x, area.top(), x, area.bottom());
    mCrosshair->show();
}

bool PlotView::crosshairShown() const
{
    return mCrosshair->isVisible();
}

int PlotView::crosshairX() const
{
    return mapFromScene(chart()->mapToScene(mCrosshair->line().p1())).x();
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mDragX = mPressX = event->position().toPoint().x();
    QChartView::mousePressEvent(event);
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    if (mDragX >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Dragging the curves to the right brings earlier times in.
        const double seconds = (mDragX - x) * secondsPerPixel();
        mDragX = x;
        if (seconds != 0)
            emit dragged(seconds);
    }
    emit hovered(timeAt(x));
    QChartView::mouseMoveEvent(event);
}

void PlotView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int x = event->position().toPoint().x();
        // A press and release a few pixels apart is a click, not a drag.
        if (mPressX >= 0 && std::abs(x - mPressX) <= kClickSlopPx) {
            const double t = timeAt(x);
            if (!std::isnan(t))
                emit clicked(t);
        }
        mDragX = mPressX = -1;
    }
    QChartView::mouseReleaseEvent(event);
}

void PlotView::leaveEvent(QEvent *event)
{
    emit hovered(kNoValue);
    QChartView::leaveEvent(event);
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / kEighthsPerNotch;
    if (steps != 0)
        emit wheeled(steps, timeAt(event->position().toPoint().x()));
    event->accept();
}
