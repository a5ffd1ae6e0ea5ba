#pragma once
// Plots stacked on one time axis, one per group of quantities, each curve
// named by its meaning, key and unit: what the Telemetry window shows, and
// the flight review beside its video. It draws a flight's stretch, the
// crosshair with the values at its time, and stretches without states.
// The time axis's labels and title stand under the lowest plot.

#include "flightlog/Columns.h"
#include "flightlog/TimeView.h"

#include <QList>
#include <QWidget>

namespace flightlog {
class Flight;
}
class PlotView;
class QLineSeries;

class PlotStack : public QWidget {
    Q_OBJECT
public:
    // The width of the pixel columns whose lowest and highest point a
    // curve shows (Series::pointsToDraw()).
    static constexpr int kPixelsPerColumn = 2;

    PlotStack(const QList<flightlog::Group> &groups, const QString &timeTitle, QWidget *parent = nullptr);

    // The plot of a group; nullptr for a group not shown.
    PlotView *plot(flightlog::Group group) const;
    const QList<PlotView *> &plots() const { return mPlots; }
    // The curve of columns()[column]; nullptr for a column not plotted here.
    QLineSeries *curve(int column) const { return mCurves.value(column, nullptr); }

    // Draws the flight's stretch `shown`: about one point per pixel across.
    void draw(const flightlog::Flight &flight, const flightlog::TimeRange &shown);
    // The crosshair on every plot at t (NaN: none), with the values at that
    // moment on each plot's title line ("-" after the flight's last state).
    void showCrosshair(const flightlog::Flight &flight, double t);
    // Stretches without states, shaded on every plot.
    void setGaps(const QList<flightlog::TimeRange> &gaps);

signals:
    // The mouse over a plot, as PlotView tells it.
    void hovered(double t);
    void wheeled(double steps, double t);
    void dragged(double seconds);
    void clicked(double t);

private:
    QList<flightlog::Group> mGroups;
    QList<PlotView *> mPlots;        // in the order of mGroups
    QList<QLineSeries *> mCurves;    // per column of columns(); nullptr when not plotted
};
