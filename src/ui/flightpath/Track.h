#pragma once
// The track the drone measured over its mission pads, as the Flight Path
// window draws it: points kept as they come (a repeat of the last one
// dropped), and reduced to what shows on the pixels when drawn, so that an
// hour of states costs a redraw no more than a minute does. Pure logic, so
// tests can count what would be drawn.

#include "plan/DroneRules.h"
#include "ui/flightpath/ViewMapping.h"

#include <QList>
#include <QPolygonF>
#include <QSize>
#include <QTransform>

namespace flightview {

struct MeasuredPoint {
    int padId = 0;
    plan::Point point;   // cm, relative to the pad, taken as lying at the start
};

// Adds a measured point unless it repeats the last one (a hovering drone
// reports the same whole centimetres again and again) or is no number;
// whether it did.
bool addMeasured(QList<MeasuredPoint> &track, const MeasuredPoint &point);

// The track as drawn in a view of that size (pixels): polylines broken
// where the pad changes and where points fall on pixels drawn already. A
// point is kept when it is the first on its pixel; one before it when that
// starts a new polyline; one after the view's edge when the track leaves
// it. So at most three points per pixel the track covers, however often
// it passes; stretches wholly outside the view are left out. A polyline
// of one point is a point to mark.
QList<QPolygonF> drawnTrack(const QList<MeasuredPoint> &track, Projection projection, const QTransform &toPixels,
                            QSize size);

} // namespace flightview
