/*
 * Turns measured tracks into pixel lines for a view, dropping points that land on pixels already
 * drawn. addMeasured filters a point before it joins a track. TrackReducer keeps its pixel set and
 * last point between feed calls, so a caller can feed only the points added since the last call.
 * drawnTrack reduces a whole track in one pass.
 */
#include "ui/flightpath/Track.h"

#include <cmath>

namespace flightview {

// Returns whether the point was appended: never when a coordinate is not finite or when it repeats
// the last point exactly, pad included.
bool addMeasured(QList<MeasuredPoint> &track, const MeasuredPoint &point)
{
    if (!std::isfinite(point.point.x) || !std::isfinite(point.point.y) || !std::isfinite(point.point.z))
        return false;
    if (!track.isEmpty()) {
        const MeasuredPoint &last = track.last();
        if (last.padId == point.padId && last.point.x == point.point.x && last.point.y == point.point.y
            && last.point.z == point.point.z)
            return false;
    }
    track.append(point);
    return true;
}

TrackReducer::TrackReducer(Projection projection, const QTransform &toPixels, QSize size)
    : mProjection(projection)
    , mToPixels(toPixels)
    , mSize(size.isEmpty() ? QSize() : size)
    , mDrawn(qsizetype(mSize.width()) * mSize.height())
{
}

QList<QPolygonF> TrackReducer::feed(const QList<MeasuredPoint> &track, qsizetype from)
{
    QList<QPolygonF> lines;
    // An empty size leaves the pixel set without bits, so nothing is ever drawn.
    if (mSize.isEmpty())
        return lines;
    QPolygonF current;
    auto finish = [&] {
        if (!current.isEmpty())
            lines << current;
        current.clear();
    };
    for (qsizetype k = std::max<qsizetype>(from, 0); k < track.size(); ++k) {
        const MeasuredPoint &m = track[k];
        const QPointF p = mToPixels.map(project(mProjection, m.point));
        const bool samePad = !mFirst && m.padId == mPad;
        // The first point ever, or a change of pad, ends the line, so tracks of two pads are never
        // joined.
        if (!samePad) {
            finish();
            mPreviousKept = false;
        }
        // Far outside, a pixel number would not fit an int.
        const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < mSize.width() && p.y() < mSize.height();
        bool keep = false;
        if (inside) {
            // Row-major pixel index: at width 100, the point (3.7, 2.2) is bit 203.
            const qsizetype bit = qsizetype(int(p.y())) * mSize.width() + int(p.x());
            keep = !mDrawn.testBit(bit);
            mDrawn.setBit(bit);
        } else {
            // Leaving the view: the stretch to the edge is drawn.
            keep = mPreviousKept && mPreviousInside;
        }
        if (keep) {
            // From where the track was: back on new pixels, or going on
            // from the stretch fed before.
            if (current.isEmpty() && samePad)
                current << mPrevious;
            current << p;
        } else {
            finish();
        }
        mPrevious = p;
        mPreviousKept = keep;
        mPreviousInside = inside;
        mPad = m.padId;
        mFirst = false;
    }
    finish();
    return lines;
}

QList<QPolygonF> drawnTrack(const QList<MeasuredPoint> &track, Projection projection, const QTransform &toPixels,
                            QSize size)
{
    return TrackReducer(projection, toPixels, size).feed(track, 0);
}

} // namespace flightview
