#pragma once
// Where a flight plan's points land in the Flight Path window's views: the
// projection of the plan's frame onto a view and the transform from plan
// centimetres to the view's pixels. Pure functions, so tests can ask where a
// point must be drawn.

#include "plan/DroneRules.h"

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

namespace flightview {

// The top view looks down: x to the right, y (the drone's left at the
// start) up. The side view looks from the drone's right at the start: x to
// the right, z up.
enum class Projection { Top, Side };

// What part of the plan a view shows: the plan point (projected, cm) in the
// middle of the view, and the zoom.
struct ViewState {
    QPointF centreCm;
    double pixelsPerCm = 1;
};

inline constexpr double kMinPixelsPerCm = 0.005;
inline constexpr double kMaxPixelsPerCm = 50;

// The point's two coordinates in a view's plane, in cm.
QPointF project(Projection projection, const plan::Point &point);

// From projected plan cm to pixels of a view of that size; up on the screen
// is up in the plane.
QTransform viewTransform(const ViewState &state, QSize size);
QPointF toPixels(const ViewState &state, QSize size, Projection projection, const plan::Point &point);

// The view that shows bounds (projected cm) whole in a view of that size,
// with marginPx left free on every side; a point or an empty rectangle gets
// a view of 2 m across.
ViewState fitted(const QRectF &boundsCm, QSize size, double marginPx);

// The view zoomed by factor about a pixel, which keeps showing the same
// plan point; the zoom stays within the limits above.
ViewState zoomedAbout(const ViewState &state, QSize size, QPointF pixel, double factor);
// The view moved so that the picture follows the mouse by deltaPx.
ViewState panned(const ViewState &state, QPointF deltaPx);

} // namespace flightview
