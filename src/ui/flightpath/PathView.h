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

#include <QImage>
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
    quint64 measuredResets = 0;         // counts the times the track was cleared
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
    // The view that shows all of boundsCm(), clear of the scale and the
    // axes at the bottom; the same at another (smaller) scale.
    ViewState fittedState() const;
    ViewState fittedState(double pixelsPerCm) const;

    // Draws the view as it shows on screen into a painter of that size.
    // On screen the measured track is kept drawn in a layer of its own,
    // which each redraw only adds the new points to (until the view moves),
    // so a redraw costs as much after an hour as after a minute; a file
    // gets it as lines.
    enum class Target { Screen, File };
    void paint(QPainter &painter, QSize size, Target target = Target::Screen) const;

    // The steps marked in a view of that size, one mark per few pixels:
    // the numbers of its steps ("3, 4": a move and a turn in place), the
    // heading after the last of them, and where the numbers go in text of
    // that font (none where there is no room left: they never cover the
    // start, the view's own texts, a mark or each other).
    struct StepMark {
        QPointF at;
        QString text;
        double heading = 0;
        std::optional<QRectF> label;
    };
    QList<StepMark> stepMarks(QSize size, const QFont &font) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where a plan point is drawn in the view (pixels).
    QPointF pixelOf(const plan::Point &point) const;
    // A press and release at most this far apart is a click.
    static constexpr int kClickSlopPx = 3;

signals:
    // The user zoomed or panned.
    void viewMoved();
    // A click (no drag) at `pixel`, which shows the projected plan point
    // `cm`.
    void clicked(QPointF cm, QPointF pixel);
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
    void paintMeasured(QPainter &painter, const QTransform &t, QSize size, Target target) const;
    void paintSteps(QPainter &painter, const QTransform &t, QSize size) const;
    void paintStart(QPainter &painter, const QTransform &t) const;
    void paintFlown(QPainter &painter, const QTransform &t) const;
    // The title, the scale and the axes: drawn, or with a null painter
    // only noted as taken.
    void paintFrame(QPainter *painter, QSize size, const QFont &font, Labels *reserve) const;
    QPointF at(const QTransform &t, const plan::Point &p) const;

    Projection mProjection;
    const Scene &mScene;
    ViewState mState;
    QList<Run> mRuns;
    QRectF mPathBounds;
    std::optional<QPointF> mDragFrom;
    std::optional<QPointF> mPressedAt;

    // The measured track drawn so far on screen, for a view state, size,
    // pixel ratio and track.
    struct TrackLayer {
        QImage image;
        ViewState state;
        QSize size;
        qreal pixelRatio = 0;
        quint64 resets = 0;
        qsizetype drawn = 0;   // points of the track fed so far
        std::optional<TrackReducer> reducer;
    };
    mutable TrackLayer mTrackLayer;
};

} // namespace flightview
