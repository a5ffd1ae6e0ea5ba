#pragma once
// One plot of the Telemetry window: a chart of one group of quantities
// against time, which turns the mouse into times for the window (hover,
// wheel, drag) and draws the crosshair's vertical line.
//
// The plot area keeps fixed distances from the view's edges, the same in
// every plot, so that plots stacked one above the other share one time
// scale to the pixel and the crosshair stands at the same x in all. The
// line above the plot area holds the title and the values at the
// crosshair; the legend stands beside the plot area, to its right, one
// curve a line, so neither ever covers a curve. Nothing the plot shows
// changes the view's size.

#include <QChartView>
#include <QList>

namespace flightlog {
struct TimeRange;
struct ValueScale;
}

class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QValueAxis;
class QXYSeries;

class PlotView : public QChartView {
    Q_OBJECT
public:
    // A chart titled `title` with a time axis and a value axis, both
    // attached to every series added later through addSeries().
    explicit PlotView(const QString &title, QWidget *parent = nullptr);

    QValueAxis *timeAxis() const { return mTimeAxis; }
    QValueAxis *valueAxis() const { return mValueAxis; }
    void addSeries(QAbstractSeries *series);
    // Gives a curve of this plot its points (Series::pointsToDraw()), once
    // the axes' ranges are set: a point with a NaN value is a break in the
    // line (a yaw passing ±180°), which the line takes round outside the
    // plot area, where nothing of it shows.
    void showPoints(QXYSeries *curve, const QList<QPointF> &points) const;
    // The points with each break replaced by that way round: up from the
    // point before it (down, when that is the lower one) to beyond
    // `shown` (times across, values up), across to its left, to the other
    // side and back to the point after it. A break with no point on a
    // side is dropped.
    static QList<QPointF> roundBreaks(const QList<QPointF> &points, const QRectF &shown);

    // The stretch of time shown, in s, with round labels as many as fit.
    void setTimeRange(double from, double to);
    // The lowest and highest value the curves show (NaN: none): the value
    // axis gets round labels that cover both, and a little room beyond.
    void setValueSpan(double lowest, double highest);
    // Whether the time axis's labels show, and the title under them with
    // its unit (empty: none). Plots stacked on one time axis show them
    // under the lowest only; without them, no room is kept below the plot
    // area. Shown, without a title, at first.
    void showTimeLabels(bool shown, const QString &title = QString());
    // The width of the legend's column, the same in every plot of a window;
    // legendWidthNeeded() is what this plot's curve names take.
    void setLegendWidth(int pixels);
    int legendWidthNeeded() const;

    // The values at the crosshair, one text per curve in the order they
    // were added, each in its curve's colour after the title; empty
    // clears them. What does not fit the line is cut short with "…".
    void setReadout(const QStringList &values);
    // The readout as set, its texts joined by two spaces.
    QString readout() const;

    // The values the value axis's labels show, lowest first.
    QList<double> valueLabels() const { return mLabelValues; }

    // The time (s) at a horizontal position of the view; NaN outside the
    // plot area.
    double timeAt(int x) const;
    // The crosshair's line at time t; hidden for NaN or a time outside
    // the time axis.
    void setCrosshair(double t);
    bool crosshairShown() const;
    // Where the crosshair's line stands, in the view's coordinates.
    int crosshairX() const;
    // Stretches of time without values, shaded over the curves (a line
    // drawn across one would look like values).
    void setGaps(const QList<flightlog::TimeRange> &gaps);
    int gapsShown() const;

signals:
    // The mouse is over time t (NaN: it left the plot).
    void hovered(double t);
    // The wheel turned by `steps` notches (positive: away from the user)
    // over time t.
    void wheeled(double steps, double t);
    // A drag with the left button moved the plot's contents by `seconds`
    // (positive: toward later times).
    void dragged(double seconds);
    // The left button was pressed and let go at time t, without a drag.
    void clicked(double t);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeArea();
    void placeTimeTicks();
    double timeStep(double from, double to) const;
    static void setAxis(QValueAxis *axis, double min, double max, double step);
    void placeValueTicks();
    void placeValueLabels(const flightlog::ValueScale &scale);
    void placeReadout();
    void placeGaps();
    double secondsPerPixel() const;

    QValueAxis *mTimeAxis = nullptr;
    QValueAxis *mValueAxis = nullptr;
    QGraphicsRectItem *mAreaBackground = nullptr;
    QGraphicsSimpleTextItem *mHeading = nullptr;
    QGraphicsSimpleTextItem *mTimeTitle = nullptr;
    QList<QGraphicsSimpleTextItem *> mReadoutItems;   // one per curve
    QList<QGraphicsSimpleTextItem *> mValueLabels;
    QList<double> mLabelValues;   // of the labels shown
    QStringList mReadout;
    QGraphicsLineItem *mCrosshair = nullptr;
    double mCrosshairTime;
    double mLowest;
    double mHighest;
    int mLegendWidth = 0;
    bool mTimeLabelsShown = true;   // and room kept below the area for them
    int mDragX = -1;   // where the last drag step ended; -1 when not dragging
    int mPressX = -1;  // where the button went down
    QList<std::pair<double, double>> mGaps;          // from, to (s)
    QList<QGraphicsRectItem *> mGapItems;
};
