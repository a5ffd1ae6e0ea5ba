/*
 * Maps projected plan centimetres to view pixels, and derives view states for fitting, zooming
 * about a pixel and panning. viewTransform turns a ViewState and a view size into a scale-and-flip
 * matrix; fitted, zoomedAbout and panned each return a new ViewState that goes back through it.
 * fitted and zoomedAbout keep the zoom between kMinPixelsPerCm and kMaxPixelsPerCm.
 */
#include "ui/flightpath/ViewMapping.h"

#include <algorithm>

namespace flightview {

namespace {
// The width in cm a lone point is fitted into; a quarter of it is the least span fitted on each
// axis.
constexpr double kFitSpanCm = 200;
} // namespace

QPointF project(Projection projection, const plan::Point &point)
{
    return projection == Projection::Top ? QPointF(point.x, point.y) : QPointF(point.x, point.z);
}

QTransform viewTransform(const ViewState &state, QSize size)
{
    // For example, with s 2, a 400×300 view and centre (10, 5), plan (10, 5) maps to (200, 150),
    // the middle of the view.
    const double s = state.pixelsPerCm;
    // pixel = middle + s * (p - centre), with the vertical axis turned over.
    return QTransform(s, 0, 0, -s, size.width() / 2.0 - s * state.centreCm.x(),
                      size.height() / 2.0 + s * state.centreCm.y());
}

QPointF toPixels(const ViewState &state, QSize size, Projection projection, const plan::Point &point)
{
    return viewTransform(state, size).map(project(projection, point));
}

ViewState fitted(const QRectF &boundsCm, QSize size, double marginPx)
{
    ViewState state;
    state.centreCm = boundsCm.center();
    const double w = std::max(1.0, size.width() - 2 * marginPx);
    const double h = std::max(1.0, size.height() - 2 * marginPx);
    const double spanX = std::max(boundsCm.width(), kFitSpanCm / 4);
    const double spanY = std::max(boundsCm.height(), kFitSpanCm / 4);
    // With 360×260 free pixels and 100×20 cm bounds, the spans are 100 and 50, so s = min(3.6,
    // 5.2) = 3.6.
    double s = std::min(w / spanX, h / spanY);
    if (boundsCm.width() <= 0 && boundsCm.height() <= 0)
        s = std::min(w, h) / kFitSpanCm;
    state.pixelsPerCm = std::clamp(s, kMinPixelsPerCm, kMaxPixelsPerCm);
    return state;
}

ViewState zoomedAbout(const ViewState &state, QSize size, QPointF pixel, double factor)
{
    const QPointF fixedCm = viewTransform(state, size).inverted().map(pixel);
    ViewState next = state;
    next.pixelsPerCm = std::clamp(state.pixelsPerCm * factor, kMinPixelsPerCm, kMaxPixelsPerCm);
    // Move the centre so that the same plan point lies under the pixel.
    const QPointF moved = viewTransform(next, size).inverted().map(pixel);
    // Uses the zoom after clamping, so the point stays under the pixel even when the factor hits a
    // limit.
    next.centreCm += fixedCm - moved;
    return next;
}

ViewState panned(const ViewState &state, QPointF deltaPx)
{
    ViewState next = state;
    // y is negated because the screen's y points down while the plane's points up.
    next.centreCm -= QPointF(deltaPx.x(), -deltaPx.y()) / state.pixelsPerCm;
    return next;
}

} // namespace flightview
