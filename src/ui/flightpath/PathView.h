#pragma once
// One view of the Flight Path window, from above or from the side: a grid
// of 0.5 m and 1 m lines, a scale, the start, the plan's way with numbered
// steps, headings, flips and stick flight (dashed), the step being flown
// and a marker, and the measured track. The mouse wheel zooms, dragging
// pans. It draws the window's scene and holds nothing but its own view.

#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"
#include "ui/flightpath/ViewMapping.h"

#include <QList>
#include <QPolygonF>
#include <QWidget>

#include <optional>

namespace flightview {

struct MeasuredPoint {
    int padId = 0;
    plan::Point point;   // cm, relative to the pad, taken as lying at the start
};

// What both views draw; the window owns it.
struct Scene {
    plan::FlightPath path;
    plan::CheckSettings settings;
    qsizetype flownStep = -1;           // highlighted while playing
    std::optional<plan::Pose> marker;   // where the played drone is
    QList<MeasuredPoint> measured;
};

// Colours a test can look for.
inline constexpr QRgb kPathColour = 0xff2050a0;
inline constexpr QRgb kMarkerColour = 0xffd02020;
inline constexpr QRgb kFlownColour = 0xfff08000;
inline constexpr QRgb kMeasuredColour = 0xff8a2be2;

class PathView : public QWidget {
    Q_OBJECT
public:
    PathView(Projection projection, const Scene &scene, QWidget *parent = nullptr);

    Projection projection() const { return mProjection; }
    const ViewState &viewState() const { return mState; }
    void setViewState(const ViewState &state);
    // The drawn lines of the scene's path; call when the path was replaced.
    void pathChanged();
    // The projected bounds of the path, the start and the measured track (cm).
    QRectF boundsCm() const;
    // Shows the whole path.
    void fit();

    // Draws the view as it shows on screen into a painter of that size
    // (for export too).
    void paint(QPainter &painter, QSize size) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user zoomed or panned.
    void viewMoved();
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // A stretch of the way drawn in one style.
    struct Run {
        QPolygonF points;
        bool dashed = false;
    };

    void paintGrid(QPainter &painter, QSize size) const;
    void paintLimits(QPainter &painter, QSize size) const;
    void paintPath(QPainter &painter, QSize size) const;
    void paintSteps(QPainter &painter, QSize size) const;
    void paintLive(QPainter &painter, QSize size) const;
    void paintScale(QPainter &painter, QSize size) const;
    QPointF at(const QTransform &t, const plan::Point &p) const;

    Projection mProjection;
    const Scene &mScene;
    ViewState mState;
    QList<Run> mRuns;
    QRectF mPathBounds;
    std::optional<QPointF> mDragFrom;
};

} // namespace flightview
