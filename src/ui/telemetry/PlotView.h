#pragma once
// One plot of the Telemetry window: a chart of one group of quantities
// against time, which turns the mouse into times for the window (hover,
// wheel, drag) and draws the crosshair's vertical line.
//
// The plot area keeps fixed distances from the view's edges, the same in
// every plot, so that plots stacked one above the other share one time
// scale to the pixel and the crosshair stands at the same x in all.

#include <QChartView>

class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QValueAxis;

class PlotView : public QChartView {
    Q_OBJECT
public:
    // A chart titled `title` with a time axis and a value axis, both
    // attached to every series added later through addSeries().
    explicit PlotView(const QString &title, QWidget *parent = nullptr);

    QValueAxis *timeAxis() const { return mTimeAxis; }
    QValueAxis *valueAxis() const { return mValueAxis; }
    void addSeries(QAbstractSeries *series);

    // The time (s) at a horizontal position of the view; NaN outside the
    // plot area.
    double timeAt(int x) const;
    // The crosshair's line at time t; hidden for NaN or a time outside
    // the time axis.
    void setCrosshair(double t);
    bool crosshairShown() const;
    // Where the crosshair's line stands, in the view's coordinates.
    int crosshairX() const;

signals:
    // The mouse is over time t (NaN: it left the plot).
    void hovered(double t);
    // The wheel turned by `steps` notches (positive: away from the user)
    // over time t.
    void wheeled(double steps, double t);
    // A drag with the left button moved the plot's contents by `seconds`
    // (positive: toward later times).
    void dragged(double seconds);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeArea();
    void placeTicks();
    double secondsPerPixel() const;

    QValueAxis *mTimeAxis = nullptr;
    QValueAxis *mValueAxis = nullptr;
    QGraphicsSimpleTextItem *mHeading = nullptr;
    QGraphicsLineItem *mCrosshair = nullptr;
    double mCrosshairTime;
    int mDragX = -1;   // where the last drag step ended; -1 when not dragging
};
