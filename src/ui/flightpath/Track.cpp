#include "ui/flightpath/Track.h"

#include <QBitArray>

#include <cmath>

namespace flightview {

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

QList<QPolygonF> drawnTrack(const QList<MeasuredPoint> &track, Projection projection, const QTransform &toPixels,
                            QSize size)
{
    QList<QPolygonF> lines;
    if (size.isEmpty())
        return lines;
    QBitArray drawn(qsizetype(size.width()) * size.height());
    QPolygonF current;
    auto finish = [&] {
        if (!current.isEmpty())
            lines << current;
        current.clear();
    };
    // The previous point, in pixels, and whether it ends the current polyline.
    QPointF previous;
    bool previousKept = false;
    bool previousInside = false;
    int pad = 0;
    bool first = true;
    for (const MeasuredPoint &m : track) {
        const QPointF p = toPixels.map(project(projection, m.point));
        if (first || m.padId != pad) {
            finish();
            previousKept = false;
        }
        // Far outside, a pixel number would not fit an int.
        const bool inside = p.x() >= 0 && p.y() >= 0 && p.x() < size.width() && p.y() < size.height();
        const QPoint pixel = inside ? QPoint(int(p.x()), int(p.y())) : QPoint();
        bool keep = false;
        if (inside) {
            const qsizetype bit = qsizetype(pixel.y()) * size.width() + pixel.x();
            keep = !drawn.testBit(bit);
            drawn.setBit(bit);
        } else {
            // Leaving the view: the stretch to the edge is drawn.
            keep = previousKept && previousInside;
        }
        if (keep) {
            if (!previousKept && !first && m.padId == pad)
                current << previous;   // back on new pixels: from where the track was
            current << p;
        } else {
            finish();
        }
        previous = p;
        previousKept = keep;
        previousInside = inside;
        pad = m.padId;
        first = false;
    }
    finish();
    return lines;
}

} // namespace flightview
