#pragma once
// One view of the Flight Path window, from above or from the side: a grid
// of 0.5 m and 1 m lines, a scale, the axes it draws and which way is
// forward, the start, the plan's way with numbered steps, headings, flips
// and stick flight (dashed), the step being flown and a marker, and the
// measured track. The mouse wheel zooms, dragging pans. It draws the
// window's scene and holds nothing but its own view.
//
// Everything is drawn in pixels, lines with pens of their on-screen width,
// so that an SVG export shows the same line widths in any program.

#include "plan/FlightPath.h"
#include "plan/PlanCheck.h"
#include "ui/flightpath/Track.h"
#include "ui/flightpath/ViewMapping.h"

#include <QList>
#include <QPolygonF>
#include <QWidget>

#include <optional>

namespace flightview {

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
inline constexpr QRgb kStartColour = 0xff108040;

// The width of the plan's way on screen and in exports (px).
inline constexpr double kPathWidthPx = 2;

class PathView : public QWidget {
    Q_OBJECT
public:
    PathView(Projection projection, const Scene &scene, QWidget *parent = nullptr);

    Projection projection() const { return mProjection; }
    const ViewState &viewState() const { return mState; }
    void setViewState(const ViewState &state);
    // The same part of the plan in the middle at another zoom.
    void setScale(double pixelsPerCm);
    // The drawn lines of the scene's path; call when the path was replaced.
    void pathChanged();
    // The projected bounds of the path, the start, the measured track and,
    // when one is set, the room (from the floor to the ceiling from the
    // side) (cm).
    QRectF boundsCm() const;
    // The view that shows all of boundsCm().
    ViewState fittedState() const;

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
    // A stretch of the way drawn in one style (cm).
    struct Run {
        QPolygonF points;
        bool dashed = false;
    };
    class Labels;

    void paintGrid(QPainter &painter, const QTransform &t, QSize size) const;
    void paintLimits(QPainter &painter, const QTransform &t, QSize size) const;
    void paintPath(QPainter &painter, const QTransform &t) const;
    void paintMeasured(QPainter &painter, const QTransform &t, QSize size) const;
    void paintSteps(QPainter &painter, const QTransform &t, Labels &labels) const;
    void paintStart(QPainter &painter, const QTransform &t) const;
    void paintFlown(QPainter &painter, const QTransform &t) const;
    void paintFrame(QPainter &painter, QSize size, Labels *reserve) const;
    QPointF at(const QTransform &t, const plan::Point &p) const;

    Projection mProjection;
    const Scene &mScene;
    ViewState mState;
    QList<Run> mRuns;
    QRectF mPathBounds;
    std::optional<QPointF> mDragFrom;
};

} // namespace flightview
