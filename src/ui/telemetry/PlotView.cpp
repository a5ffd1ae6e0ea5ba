// A plot of the Telemetry window and its mouse.

#include "ui/telemetry/PlotView.h"

#include "flightlog/TimeView.h"

#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
// A wheel notch is 120 eighths of a degree.
constexpr double kEighthsPerNotch = 120;
// Labels of the time axis stand at least this far apart.
constexpr int kTimeLabelSpacingPx = 110;
} // namespace

PlotView::PlotView(const QString &title, QWidget *parent)
    : QChartView(new QChart, parent), mCrosshairTime(kNoTime)
{
    QChart *plot = chart();
    plot->setBackgroundRoundness(0);
    // Title and legend share the line above the plot area, laid out by
    // placeArea(): a chart's own title and legend would each take a line
    // of their own from a plot that has few.
    mHeading = new QGraphicsSimpleTextItem(title, plot);
    QFont bold = mHeading->font();
    bold.setBold(true);
    mHeading->setFont(bold);
    plot->legend()->detachFromChart();
    plot->legend()->setBackgroundVisible(false);
    plot->legend()->setAlignment(Qt::AlignTop);
    mTimeAxis = new QValueAxis(plot);
    mTimeAxis->setLabelFormat(QStringLiteral("%g"));
    mValueAxis = new QValueAxis(plot);
    mValueAxis->setLabelFormat(QStringLiteral("%g"));
    for (QValueAxis *axis : {mTimeAxis, mValueAxis}) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        connect(axis, &QValueAxis::rangeChanged, this, &PlotView::placeTicks);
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
}

void PlotView::addSeries(QAbstractSeries *series)
{
    chart()->addSeries(series);
    series->attachAxis(mTimeAxis);
    series->attachAxis(mValueAxis);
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
    // "-1000.5" on the left, the title line above, the time labels below.
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const int left = metrics.horizontalAdvance(QStringLiteral("-00000.0")) + 12;
    const int right = metrics.horizontalAdvance(QStringLiteral("0000")) / 2 + 8;
    const QRectF area(left, line + 8, width() - left - right, height() - 2 * line - 16);
    if (!area.isValid())
        return;
    chart()->setPlotArea(area);
    mHeading->setPos(4, 2);
    chart()->legend()->setGeometry(QRectF(width() / 3.0, 0, width() * 2 / 3.0 - right, line + 6));
    placeTicks();
}

void PlotView::placeTicks()
{
    // Labels at round numbers: as many value labels as fit one above the
    // other with a line between, as many time labels as fit side by side.
    const QRectF area = chart()->plotArea();
    const int line = QFontMetrics(font()).height();
    const auto place = [](QValueAxis *axis, double pixels, double spacing) {
        const double labels = std::max(1.0, pixels / spacing);
        axis->setTickInterval(flightlog::niceStep((axis->max() - axis->min()) / labels));
    };
    place(mValueAxis, area.height(), 2 * line);
    place(mTimeAxis, area.width(), kTimeLabelSpacingPx);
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
        return kNoTime;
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
        mDragX = event->position().toPoint().x();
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
    if (event->button() == Qt::LeftButton)
        mDragX = -1;
    QChartView::mouseReleaseEvent(event);
}

void PlotView::leaveEvent(QEvent *event)
{
    emit hovered(kNoTime);
    QChartView::leaveEvent(event);
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    const double steps = event->angleDelta().y() / kEighthsPerNotch;
    if (steps != 0)
        emit wheeled(steps, timeAt(event->position().toPoint().x()));
    event->accept();
}
