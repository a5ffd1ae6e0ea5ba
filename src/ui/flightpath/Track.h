#pragma once
// The track the drone measured over its mission pads, as the Flight Path
// window draws it: points kept as they come (a repeat of the last one
// dropped), and reduced to what shows on the pixels when drawn, so that a
// long session adds no more to draw than the pixels it covers. Pure logic,
// so tests can count what would be drawn.

#include "plan/DroneRules.h"
#include "ui/flightpath/ViewMapping.h"

#include <QBitArray>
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

// A track reduced to a view of that size, stretch by stretch as it grows:
// polylines in pixels, broken where the pad changes and where points fall
// on pixels drawn already. A point is kept when it is the first on its
// pixel; one before it when that starts a new polyline (or goes on from
// the last stretch); one past the view's edge when the track leaves it.
// So at most three points per pixel the track covers, however often it
// passes; stretches wholly outside the view are left out. A polyline of
// one point is a point to mark.
class TrackReducer {
public:
    TrackReducer(Projection projection, const QTransform &toPixels, QSize size);

    // The polylines of track's points from `from` on, after those fed before.
    QList<QPolygonF> feed(const QList<MeasuredPoint> &track, qsizetype from);

private:
    Projection mProjection;
    QTransform mToPixels;
    QSize mSize;
    QBitArray mDrawn;
    // The last point fed, in pixels, whether it was kept and inside the view.
    QPointF mPrevious;
    bool mPreviousKept = false;
    bool mPreviousInside = false;
    int mPad = 0;
    bool mFirst = true;
};

// The whole track reduced at once.
QList<QPolygonF> drawnTrack(const QList<MeasuredPoint> &track, Projection projection, const QTransform &toPixels,
                            QSize size);

} // namespace flightview
