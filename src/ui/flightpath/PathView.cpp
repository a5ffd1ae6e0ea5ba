/*
 * Draws one projection of a flight plan scene, from above or from the side, and lets the user pan
 * by dragging, zoom with the wheel and click for a plan position. pathChanged turns the plan's
 * steps into polylines and bounds in cm, which boundsCm widens by the measured track and the room,
 * and fittedState turns into a scale and centre. paint draws in layers through one cm-to-pixel
 * transform: grid, limits, path, measured track, step marks with their line numbers, start, flown
 * step and marker, then the frame texts over all. stepMarks places the line numbers on a grid of
 * taken cells, so they keep off the frame, the start and each other. The measured track is drawn
 * into a cached image that grows as points come.
 */
#include "ui/flightpath/PathView.h"

#include <QBitArray>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace flightview {

namespace {

// Passed to fitted as the free margin in pixels around the bounds.
constexpr double kFitMarginPx = 36;
constexpr double kFrameBandPx = 40;    // kept free for the scale and the axes by Fit
constexpr double kMinGridGapPx = 8;
constexpr double kGridFineCm = 50;
constexpr double kGridCoarseCm = 100;
constexpr double kGridFarCm = 1000;    // when metre lines would be too dense
// Limit on the visible width plus height over the spacing: a view of 500 m by 400 m gives 900 for
// metre lines, so they are skipped.
constexpr int kMaxGridLines = 400;
constexpr double kWheelStep = 1.25;    // zoom per notch
// Step marks whose points fall in the same 18-pixel cell become one mark.
constexpr double kMarkCellPx = 18;     // one step mark per cell of this size
// One mark lists at most three line numbers and then ", ...".
constexpr int kNumbersPerMark = 3;     // then "..."
constexpr double kLabelGapPx = 4;
constexpr double kFarLabelGapPx = 12;
constexpr double kHeadingTickPx = 10;
constexpr double kScaleMinPx = 60;
constexpr double kForwardArrowPx = 26;
constexpr double kAxisPx = 30;
constexpr double kArrowHeadPx = 6;
constexpr double kStartRadiusPx = 5;
constexpr qsizetype kPiecePoints = 64;        // points per drawn piece of a long way
constexpr qsizetype kThinAbovePoints = 2000;  // a way of more points is drawn thin

const QColor kBackground(0xff, 0xff, 0xff);
const QColor kGridFine(0xe8, 0xe8, 0xe8);
const QColor kGridCoarse(0xc8, 0xc8, 0xc8);
const QColor kLimit(0xc0, 0x30, 0x30);
const QColor kText(0x30, 0x30, 0x30);
const QColor kAxes(0x60, 0x60, 0x60);
const QColor kFlip(0xe0, 0x80, 0x00);

// Round caps and joins by default; paintPath sets its own.
QPen pen(const QColor &colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(colour, width, style);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Steps worth a mark on the drawing: those that move or turn the drone.
bool marked(const plan::Step &s)
{
    // A step counts when it was accepted and it covers more than one point, turns or is a flip.
    return s.accepted() && (s.lastPoint > s.firstPoint || s.motion.turnDeg != 0
                            || s.command.action == plan::Action::Flip);
}

QString scaleText(double cm)
{
    // 50 gives "50 cm", 150 gives "1.5 m", 200 gives "2 m".
    return cm >= 100 ? QStringLiteral("%1 m").arg(cm / 100) : QStringLiteral("%1 cm").arg(cm);
}

quint64 cellKey(QPointF p, double cellPx)
{
    // Column in the high 32 bits, row in the low 32; going through qint32 then quint32 keeps
    // negative cells distinct, so p = (-5, 40) in 18 px cells is column -1, row 2.
    return (quint64(quint32(qint32(std::floor(p.x() / cellPx)))) << 32) | quint32(qint32(std::floor(p.y() / cellPx)));
}

// A zero-length arrow gets its line but no head; the head is a triangle 6 px long and 6 px wide,
// filled with the pen's colour, with the brush restored after.
void arrow(QPainter &painter, QPointF from, QPointF to)
{
    painter.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head;
    head << to << to - kArrowHeadPx * u + kArrowHeadPx / 2 * n << to - kArrowHeadPx * u - kArrowHeadPx / 2 * n;
    painter.save();
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(head);
    painter.restore();
}

} // namespace

// Where text may still go: cells of a few pixels, taken by the marks, the
// start and the view's own texts, so that step numbers never cover them
// or each other.
class PathView::Labels {
public:
    // One bit per 4-pixel cell, with an extra column and row for the edge pixels: a 420 by 320
    // view gives 106 columns and 81 rows.
    explicit Labels(QSize size)
        : mColumns(size.width() / kCellPx + 1), mRows(size.height() / kCellPx + 1), mTaken(qsizetype(mColumns) * mRows)
    {
    }

    // A rectangle that reaches beyond the grid counts as not free, so no label is placed partly
    // outside; otherwise any taken cell it touches makes it not free.
    bool free(const QRectF &r) const
    {
        if (r.left() < 0 || r.top() < 0 || r.right() >= mColumns * kCellPx || r.bottom() >= mRows * kCellPx)
            return false;
        for (int row = int(r.top()) / kCellPx; row <= int(r.bottom()) / kCellPx; ++row) {
            for (int column = int(r.left()) / kCellPx; column <= int(r.right()) / kCellPx; ++column) {
                if (mTaken.testBit(qsizetype(row) * mColumns + column))
                    return false;
            }
        }
        return true;
    }

    // Cell indices are clamped to the grid, and a rectangle wholly left of or above it takes
    // nothing.
    void take(const QRectF &r)
    {
        const int top = std::clamp(int(std::floor(r.top())) / kCellPx, 0, mRows - 1);
        const int bottom = std::clamp(int(std::floor(r.bottom())) / kCellPx, 0, mRows - 1);
        const int left = std::clamp(int(std::floor(r.left())) / kCellPx, 0, mColumns - 1);
        const int right = std::clamp(int(std::floor(r.right())) / kCellPx, 0, mColumns - 1);
        if (r.right() < 0 || r.bottom() < 0)
            return;
        for (int row = top; row <= bottom; ++row) {
            for (int column = left; column <= right; ++column)
                mTaken.setBit(qsizetype(row) * mColumns + column);
        }
    }

private:
    static constexpr int kCellPx = 4;
    int mColumns;
    int mRows;
    QBitArray mTaken;
};

// The opaque attribute lets Qt skip clearing the widget, since paint fills the whole area itself;
// pathChanged runs once so the runs and bounds exist before the first paint.
PathView::PathView(Projection projection, const Scene &scene, QWidget *parent)
    : QWidget(parent), mProjection(projection), mScene(scene)
{
    setObjectName(projection == Projection::Top ? QStringLiteral("topView") : QStringLiteral("sideView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    pathChanged();
}

void PathView::setViewState(const ViewState &state)
{
    mState = state;
    update();
}

// The scale is clamped to kMinPixelsPerCm..kMaxPixelsPerCm and the centre is kept.
void PathView::setScale(double pixelsPerCm)
{
    ViewState next = mState;
    next.pixelsPerCm = std::clamp(pixelsPerCm, kMinPixelsPerCm, kMaxPixelsPerCm);
    setViewState(next);
}

void PathView::pathChanged()
{
    // Consecutive steps of one style make one polyline.
    mRuns.clear();
    const plan::FlightPath &path = mScene.path;
    // Grown point by point: QRectF's union ignores rectangles of no size.
    const QPointF start = project(mProjection, plan::Point{path.start.x, path.start.y, path.start.z});
    QPointF low = start, high = start;
    for (const plan::Step &s : path.steps) {
        // A step that adds no point is skipped and does not break the run.
        if (s.lastPoint == s.firstPoint)
            continue;
        // A new run starts with the first step, when the dashed style changes, or when the step
        // does not begin at the pixel where the run ends.
        if (mRuns.isEmpty() || mRuns.last().dashed != s.approximate
            || mRuns.last().points.last() != project(mProjection, path.points[s.firstPoint])) {
            mRuns.append(Run{QPolygonF{project(mProjection, path.points[s.firstPoint])}, s.approximate});
        }
        Run &run = mRuns.last();
        for (int i = s.firstPoint + 1; i <= s.lastPoint; ++i) {
            const QPointF p = project(mProjection, path.points[i]);
            run.points << p;
            low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
            high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
        }
    }
    // The bounds always hold the start, so a plan with no moving step gives a rectangle of no size
    // at the start.
    mPathBounds = QRectF(low, high);
    update();
}

QRectF PathView::boundsCm() const
{
    QPointF low = mPathBounds.topLeft(), high = mPathBounds.bottomRight();
    auto grow = [&](QPointF p) {
        low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
        high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
    };
    // Measured points widen the bounds, so Fit shows the whole track.
    for (const MeasuredPoint &m : mScene.measured)
        grow(project(mProjection, m.point));
    if (const std::optional<plan::RoomBox> &room = mScene.settings.room) {
        // The room from above; from the side, its length from floor to ceiling.
        const double upper = mProjection == Projection::Top ? room->maxYCm : mScene.settings.ceilingCm;
        const double lower = mProjection == Projection::Top ? room->minYCm : 0;
        grow(QPointF(room->minXCm, lower));
        grow(QPointF(room->maxXCm, upper));
    }
    return QRectF(low, high);
}

// The bottom 40 px is left for the frame; a view no more than 41 px high is taken as 1 px high.
ViewState PathView::fittedState() const
{
    // Above the band at the bottom where the scale and the axes are.
    const QSize above(width(), std::max(1, height() - int(kFrameBandPx)));
    return fittedState(fitted(boundsCm(), above, kFitMarginPx).pixelsPerCm);
}

ViewState PathView::fittedState(double pixelsPerCm) const
{
    // The middle of the bounds in the middle of the part above the band.
    ViewState state;
    state.pixelsPerCm = std::clamp(pixelsPerCm, kMinPixelsPerCm, kMaxPixelsPerCm);
    // The centre is shifted by the cm that make half the band, so the picture sits in the middle
    // of the part above it: 20 px is 40 cm at 0.5 px/cm.
    state.centreCm = boundsCm().center() - QPointF(0, kFrameBandPx / 2 / state.pixelsPerCm);
    return state;
}

QSize PathView::sizeHint() const
{
    return {420, 320};
}

QSize PathView::minimumSizeHint() const
{
    return {160, 120};
}

QPointF PathView::at(const QTransform &t, const plan::Point &p) const
{
    return t.map(project(mProjection, p));
}

// The order is the stacking: the start, flown step and marker lie over the path and marks, and the
// frame over all; clipping to size keeps two views exported side by side apart.
void PathView::paint(QPainter &painter, QSize size, Target target) const
{
    const QTransform t = viewTransform(mState, size);
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), kBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintGrid(painter, t, size);
    paintLimits(painter, t, size);
    paintPath(painter, t);
    paintMeasured(painter, t, size, target);
    paintSteps(painter, t, size);
    paintStart(painter, t);
    paintFlown(painter, t);
    // With a painter and no reserve, paintFrame only draws.
    paintFrame(&painter, size, painter.font(), nullptr);
    painter.restore();
}

QList<PathView::StepMark> PathView::stepMarks(QSize size, const QFont &font) const
{
    const QTransform t = viewTransform(mState, size);
    const plan::FlightPath &path = mScene.path;
    // Marks more than 20 px outside the view are dropped.
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-20, -20, 20, 20);
    QList<StepMark> marks;
    QList<QList<int>> numbers;
    QList<bool> more;
    QHash<quint64, qsizetype> byCell;
    for (const plan::Step &s : path.steps) {
        if (!marked(s))
            continue;
        const QPointF p = at(t, path.points[s.lastPoint]);
        if (!inside.contains(p))
            continue;
        const quint64 cell = cellKey(p, kMarkCellPx);
        const auto found = byCell.constFind(cell);
        if (found == byCell.cend()) {
            byCell.insert(cell, marks.size());
            marks.append(StepMark{p, {}, s.pose.heading, std::nullopt});
            numbers.append(QList<int>{s.line});
            more.append(false);
            continue;
        }
        // A merged mark keeps the first step's position but shows the heading of the last one.
        marks[*found].heading = s.pose.heading;
        if (numbers[*found].size() < kNumbersPerMark)
            numbers[*found] << s.line;
        else
            more[*found] = true;
    }

    // The view's own texts, the start and the marks first take their room.
    Labels labels(size);
    // The frame is laid out again with no painter, only to reserve its texts and lines, so its
    // geometry has to match what paint draws.
    paintFrame(nullptr, size, font, &labels);
    const QFontMetricsF fm(font);
    const QPointF start = at(t, plan::Point{path.start.x, path.start.y, path.start.z});
    // The start circle with 3 px to spare, the forward arrow and the "start" text are reserved at
    // the positions paintStart uses.
    const double r = kStartRadiusPx + 3;
    labels.take(QRectF(start - QPointF(r, r), start + QPointF(r, r)));
    labels.take(QRectF(start, start + QPointF(kStartRadiusPx + kForwardArrowPx + kArrowHeadPx, 0)).adjusted(0, -4, 0, 4));
    labels.take(fm.boundingRect(tr("start")).translated(start + QPointF(7, 14)));
    // Every mark's dot is reserved before any label is placed, so no label covers another mark.
    for (const StepMark &m : std::as_const(marks))
        labels.take(QRectF(m.at, m.at).adjusted(-3, -3, 3, 3));

    for (qsizetype k = 0; k < marks.size(); ++k) {
        StepMark &m = marks[k];
        QStringList texts;
        for (int line : std::as_const(numbers[k]))
            texts << QString::number(line);
        m.text = texts.join(QStringLiteral(", ")) + (more[k] ? QStringLiteral(", ...") : QString());
        const QSizeF sz = fm.boundingRect(m.text).size();
        // Beside the mark, or a little farther out (off the start, when the
        // mark is on it).
        for (double gap : {kLabelGapPx, kFarLabelGapPx}) {
            const QPointF corners[4] = {
                m.at + QPointF(gap, -gap - sz.height()),               // above right
                m.at + QPointF(gap, gap),                              // below right
                m.at + QPointF(-gap - sz.width(), -gap - sz.height()), // above left
                m.at + QPointF(-gap - sz.width(), gap),                // below left
            };
            // The four corners are tried at 4 px and then at 12 px, and the first free one is
            // taken; a mark with none free gets no label.
            for (const QPointF &topLeft : corners) {
                const QRectF box(topLeft, sz);
                if (labels.free(box)) {
                    labels.take(box);
                    m.label = box;
                    break;
                }
            }
            if (m.label)
                break;
        }
    }
    return marks;
}

void PathView::paintGrid(QPainter &painter, const QTransform &t, QSize size) const
{
    // The visible area in plan cm, found through the inverse transform.
    const QRectF visible = t.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    // Lines by their index: at any distance from the start, adding a
    // step to a coordinate could leave it where it was.
    auto lines = [&](double every, const QColor &colour) {
        if (every * mState.pixelsPerCm < kMinGridGapPx)
            return false;
        if ((visible.width() + visible.height()) / every > kMaxGridLines)
            return false;
        painter.setPen(pen(colour, 1));
        // Visible from -130 to 270 cm with lines every 100 cm gives indices -1 to 2, so lines at
        // -100, 0, 100 and 200.
        const qint64 firstX = qint64(std::ceil(visible.left() / every));
        const qint64 lastX = qint64(std::floor(visible.right() / every));
        const qint64 firstY = qint64(std::ceil(visible.top() / every));
        const qint64 lastY = qint64(std::floor(visible.bottom() / every));
        for (qint64 i = firstX; i <= lastX; ++i) {
            const double x = t.map(QPointF(double(i) * every, 0)).x();
            painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
        }
        for (qint64 i = firstY; i <= lastY; ++i) {
            const double y = t.map(QPointF(0, double(i) * every)).y();
            painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
        }
        return true;
    };
    // Fine 50 cm lines first, then metre lines, or 10 m lines when metre lines are too close or
    // too many.
    lines(kGridFineCm, kGridFine);
    if (!lines(kGridCoarseCm, kGridCoarse))
        lines(kGridFarCm, kGridCoarse);
    // In the side view a thicker line at height 0 marks the floor.
    if (mProjection == Projection::Side) {
        painter.setPen(pen(kText, 1.5));
        const double floor = t.map(QPointF(0, 0)).y();
        painter.drawLine(QPointF(0, floor), QPointF(size.width(), floor));
    }
}

void PathView::paintLimits(QPainter &painter, const QTransform &t, QSize size) const
{
    const plan::CheckSettings &limits = mScene.settings;
    painter.setPen(pen(kLimit, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The side view always shows the ceiling; the top view shows the room only when one is set.
    if (mProjection == Projection::Side) {
        const double ceiling = t.map(QPointF(0, limits.ceilingCm)).y();
        painter.drawLine(QPointF(0, ceiling), QPointF(size.width(), ceiling));
    } else if (limits.room) {
        const plan::RoomBox &r = *limits.room;
        painter.drawRect(t.mapRect(QRectF(QPointF(r.minXCm, r.minYCm), QPointF(r.maxXCm, r.maxYCm))));
    }
}

void PathView::paintPath(QPainter &painter, const QTransform &t) const
{
    painter.setBrush(Qt::NoBrush);
    // A long way is drawn one pixel wide: Qt draws such lines on a fast
    // path, while a wider smoothed stroke of 20,000 lines takes a tenth of
    // a second. Plain joins, and runs drawn in pieces: the rasterizer's
    // work grows faster than the number of points of a single stroke.
    const double width = mScene.path.points.size() > kThinAbovePoints ? 1 : kPathWidthPx;
    QPen solid = pen(QColor::fromRgba(kPathColour), width);
    solid.setCapStyle(Qt::FlatCap);
    solid.setJoinStyle(Qt::BevelJoin);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    for (const Run &run : mRuns) {
        painter.setPen(run.dashed ? dashed : solid);
        const QPolygonF pixels = t.map(run.points);
        // Pieces of up to 64 points share their end points, so a 130-point run is drawn as 0-63,
        // 63-126 and 126-129 with no gap; a run of one point draws nothing.
        for (qsizetype from = 0; from + 1 < pixels.size(); from += kPiecePoints - 1) {
            const qsizetype n = std::min(kPiecePoints, pixels.size() - from);
            painter.drawPolyline(pixels.constData() + from, int(n));
        }
    }
}

void PathView::paintMeasured(QPainter &painter, const QTransform &t, QSize size, Target target) const
{
    const QList<MeasuredPoint> &track = mScene.measured;
    if (track.isEmpty()) {
        // With no track the cache is dropped, so the next track starts on a fresh image.
        mTrackLayer = {};
        return;
    }
    const QColor colour = QColor::fromRgba(kMeasuredColour);
    const QPen line = pen(colour, 1.5);
    const QPen dot = pen(colour, 4);
    // Broken where the pad changes; only what shows on the pixels.
    auto draw = [&](QPainter &p, const QList<QPolygonF> &lines) {
        for (const QPolygonF &l : lines) {
            p.setPen(l.size() > 1 ? line : dot);
            if (l.size() > 1)
                p.drawPolyline(l);
            else
                p.drawPoint(l.first());
        }
    };
    if (target == Target::File) {
        // An export draws the whole track anew each time and leaves the screen cache alone.
        draw(painter, drawnTrack(track, mProjection, t, size));
    } else {
        TrackLayer &layer = mTrackLayer;
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The cache is rebuilt when the size, centre, scale, pixel ratio or reset count has
        // changed, or the track got shorter than what was drawn; otherwise only the points from
        // layer.drawn on are added.
        if (layer.size != size || layer.state.centreCm != mState.centreCm
            || layer.state.pixelsPerCm != mState.pixelsPerCm || layer.pixelRatio != ratio
            || layer.resets != mScene.measuredResets || layer.drawn > track.size()) {
            // The image is made at device pixels (size times ratio), so the track stays sharp on
            // high-density screens.
            layer = TrackLayer{QImage(size * ratio, QImage::Format_ARGB32_Premultiplied), mState, size, ratio,
                               mScene.measuredResets, 0, TrackReducer(mProjection, t, size)};
            layer.image.setDevicePixelRatio(ratio);
            layer.image.fill(Qt::transparent);
        }
        if (layer.drawn < track.size()) {
            QPainter onLayer(&layer.image);
            onLayer.setRenderHint(QPainter::Antialiasing, true);
            draw(onLayer, layer.reducer->feed(track, layer.drawn));
            layer.drawn = track.size();
        }
        painter.drawImage(QPointF(0, 0), layer.image);
    }
    // Where it is now.
    painter.setPen(pen(colour, 1.5));
    painter.setBrush(colour);
    // The last point gets a filled 3 px dot on screen and in exports alike.
    painter.drawEllipse(at(t, track.last().point), 3, 3);
}

void PathView::paintSteps(QPainter &painter, const QTransform &t, QSize size) const
{
    const plan::FlightPath &path = mScene.path;
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-20, -20, 20, 20);
    painter.setBrush(Qt::NoBrush);
    // Flips are ringed first, so the step marks and their dots lie on top.
    painter.setPen(pen(kFlip, 2));
    for (const plan::Step &s : path.steps) {
        if (s.accepted() && s.command.action == plan::Action::Flip) {
            const QPointF p = at(t, path.points[s.lastPoint]);
            if (inside.contains(p))
                painter.drawEllipse(p, 7, 7);
        }
    }
    const QList<StepMark> marks = stepMarks(size, painter.font());
    const QColor colour = QColor::fromRgba(kPathColour);
    painter.setPen(pen(colour, 1));
    painter.setBrush(colour);
    for (const StepMark &m : marks) {
        painter.drawEllipse(m.at, 2.5, 2.5);
        if (mProjection == Projection::Top) {
            // The nose: clockwise headings turn it down the screen.
            const double h = m.heading * std::numbers::pi / 180.0;
            painter.drawLine(m.at, m.at + kHeadingTickPx * QPointF(std::cos(h), std::sin(h)));
        }
    }
    const QFontMetricsF fm(painter.font());
    painter.setPen(kText);
    for (const StepMark &m : marks) {
        // drawText takes a baseline; subtracting the text's bounding-box offset, which lies above
        // the baseline, puts the text's top-left on the reserved box.
        if (m.label)
            painter.drawText(m.label->topLeft() - fm.boundingRect(m.text).topLeft(), m.text);
    }
}

void PathView::paintStart(QPainter &painter, const QTransform &t) const
{
    const plan::Pose &s = mScene.path.start;
    const QPointF start = at(t, plan::Point{s.x, s.y, s.z});
    const QColor colour = QColor::fromRgba(kStartColour);
    // Forward at the start: +x, to the right in both views.
    painter.setPen(pen(colour, 2));
    // The positions here (radius 5, arrow 26 px, text at +7, +14) are the ones stepMarks reserves.
    arrow(painter, start + QPointF(kStartRadiusPx, 0), start + QPointF(kStartRadiusPx + kForwardArrowPx, 0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(start, kStartRadiusPx, kStartRadiusPx);
    painter.setPen(colour);
    painter.drawText(start + QPointF(7, 14), tr("start"));
}

void PathView::paintFlown(QPainter &painter, const QTransform &t) const
{
    const plan::FlightPath &path = mScene.path;
    painter.setBrush(Qt::NoBrush);
    // The index is checked against the current steps; a flown step of one point is shown as a 6 px
    // ring.
    if (mScene.flownStep >= 0 && mScene.flownStep < path.steps.size()) {
        const plan::Step &s = path.steps[mScene.flownStep];
        painter.setPen(pen(QColor::fromRgba(kFlownColour), 4));
        QPolygonF way;
        for (int i = s.firstPoint; i <= s.lastPoint; ++i)
            way << at(t, path.points[i]);
        if (way.size() > 1)
            painter.drawPolyline(way);
        else
            painter.drawEllipse(way.first(), 6, 6);
    }
    if (mScene.marker) {
        const plan::Pose &m = *mScene.marker;
        const QPointF p = at(t, plan::Point{m.x, m.y, m.z});
        painter.setPen(pen(QColor::fromRgba(kMarkerColour), 2));
        painter.setBrush(QColor::fromRgba(kMarkerColour));
        painter.drawEllipse(p, 5, 5);
        if (mProjection == Projection::Top) {
            const double h = m.heading * std::numbers::pi / 180.0;
            // The marker's nose is twice the length of a step mark's, 20 px.
            painter.drawLine(p, p + 2 * kHeadingTickPx * QPointF(std::cos(h), std::sin(h)));
        }
    }
}

// With a painter it draws; with reserve it marks the rectangles of its texts and lines as taken;
// the lambdas do either or both.
void PathView::paintFrame(QPainter *painter, QSize size, const QFont &font, Labels *reserve) const
{
    const QFontMetricsF fm(font);
    const bool top = mProjection == Projection::Top;
    auto setPen = [&](const QPen &p) {
        if (painter)
            painter->setPen(p);
    };
    auto text = [&](QPointF baseline, const QString &s) {
        if (reserve)
            reserve->take(fm.boundingRect(s).translated(baseline).adjusted(-2, -2, 2, 2));
        if (painter)
            painter->drawText(baseline, s);
    };
    auto line = [&](QPointF a, QPointF b, bool head) {
        if (reserve)
            reserve->take(QRectF(a, b).normalized().adjusted(-kArrowHeadPx, -kArrowHeadPx, kArrowHeadPx, kArrowHeadPx));
        if (painter && head)
            arrow(*painter, a, b);
        else if (painter)
            painter->drawLine(a, b);
    };

    setPen(QPen(kText));
    text(QPointF(8, 16), top ? tr("Top view, from above") : tr("Side view, from the right"));

    // The scale: the shortest round length that is long enough to read.
    double cm = 10;
    // The first length at least 60 px long, or 200 m when none is: at 0.5 px/cm, 100 cm is 50 px
    // and too short, so the bar is 200 cm, 100 px, "2 m".
    for (double c : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        cm = c;
        if (c * mState.pixelsPerCm >= kScaleMinPx)
            break;
    }
    const QPointF left(12, size.height() - 12);
    const QPointF right = left + QPointF(cm * mState.pixelsPerCm, 0);
    setPen(pen(kText, 1.5));
    line(left, right, false);
    line(left, left - QPointF(0, 5), false);
    line(right, right - QPointF(0, 5), false);
    setPen(QPen(kText));
    text(left + QPointF(0, -7), scaleText(cm));

    // The axes drawn, in the corner: x across, y or z up.
    const QString across = tr("x forward");
    const QString upward = top ? tr("y left") : tr("z up");
    // Placed so that the "x forward" text ends 12 px from the right edge.
    const QPointF origin(size.width() - 16 - kAxisPx - fm.horizontalAdvance(across), size.height() - 16);
    setPen(pen(kAxes, 1.5));
    line(origin, origin + QPointF(kAxisPx, 0), true);
    line(origin, origin - QPointF(0, kAxisPx), true);
    setPen(QPen(kAxes));
    text(origin + QPointF(kAxisPx + 4, fm.ascent() / 2 - 1), across);
    text(origin + QPointF(4, -kAxisPx + fm.ascent() / 2), upward);

    // What the lines mean, in the top view's corner (the side view draws
    // alike).
    if (!top)
        return;
    const QColor path = QColor::fromRgba(kPathColour);
    // The measured and flown keys are listed only when the scene has them.
    QList<std::pair<QPen, QString>> keys = {{pen(path, kPathWidthPx), tr("plan")},
                                            {pen(path, kPathWidthPx, Qt::DashLine), tr("plan, roughly")}};
    if (!mScene.measured.isEmpty())
        keys.append({pen(QColor::fromRgba(kMeasuredColour), 1.5), tr("measured over a pad")});
    if (mScene.flownStep >= 0)
        keys.append({pen(QColor::fromRgba(kFlownColour), 4), tr("step being flown")});
    double widest = 0;
    for (const auto &key : std::as_const(keys))
        widest = std::max(widest, fm.horizontalAdvance(key.second));
    const double sample = 24;
    // A 24 px sample line, 6 px, the text, and 12 px to the right edge; rows are a line height
    // plus 2 px apart.
    const double keyLeft = size.width() - 12 - widest - 6 - sample;
    double y = 10 + fm.ascent() / 2;
    if (painter) {
        // Readable over the lines below it.
        const QRectF under(keyLeft - 4, 4, size.width() - 8 - keyLeft + 4, keys.size() * (fm.height() + 2) + 6);
        painter->fillRect(under, QColor(255, 255, 255, 220));
    }
    for (const auto &key : std::as_const(keys)) {
        setPen(key.first);
        line(QPointF(keyLeft, y), QPointF(keyLeft + sample, y), false);
        setPen(QPen(kText));
        text(QPointF(keyLeft + sample + 6, y + fm.ascent() / 2 - 1), key.second);
        y += fm.height() + 2;
    }
}

void PathView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, size(), Target::Screen);
}

void PathView::resizeEvent(QResizeEvent *)
{
    emit resized();
}

void PathView::wheelEvent(QWheelEvent *event)
{
    // 120 units per notch, fractions for fine wheels: one notch up scales by 1.25 around the
    // pointer, one down by 0.8.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    setViewState(zoomedAbout(mState, size(), event->position(), std::pow(kWheelStep, notches)));
    event->accept();
    // The window hears of it, ends following and gives the other view the same scale.
    emit viewMoved();
}

void PathView::mousePressEvent(QMouseEvent *event)
{
    // Only the left button starts a drag; the press point is kept apart from the moving anchor to
    // tell a click.
    if (event->button() != Qt::LeftButton)
        return;
    mDragFrom = event->position();
    mPressedAt = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PathView::mouseMoveEvent(QMouseEvent *event)
{
    if (!mDragFrom)
        return;
    // Each move pans by the distance since the last event and moves the anchor, so the moves add
    // up over the drag.
    setViewState(panned(mState, event->position() - *mDragFrom));
    mDragFrom = event->position();
    emit viewMoved();
}

void PathView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mDragFrom.reset();
    setCursor(Qt::OpenHandCursor);
    // A press and release a few pixels apart is a click, not a drag: the
    // view moved back, and where it was clicked told in plan cm.
    if (mPressedAt && (event->position() - *mPressedAt).manhattanLength() <= kClickSlopPx) {
        const QPointF cm = viewTransform(mState, size()).inverted().map(event->position());
        emit clicked(cm, event->position());
    }
    mPressedAt.reset();
}

QPointF PathView::pixelOf(const plan::Point &point) const
{
    // The pixel of a plan point at the current view state and widget size.
    return toPixels(mState, size(), mProjection, point);
}

} // namespace flightview
