#include "ui/flightpath/PathView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace flightview {

namespace {

constexpr double kFitMarginPx = 36;
constexpr double kMinGridGapPx = 8;
constexpr double kGridFineCm = 50;
constexpr double kGridCoarseCm = 100;
constexpr double kGridFarCm = 1000;    // when metre lines would be too dense
constexpr int kMaxGridLines = 400;
constexpr double kWheelStep = 1.25;    // zoom per notch
constexpr double kLabelCellPx = 18;    // one step number per cell of this size
constexpr double kHeadingTickPx = 10;
constexpr double kScaleMinPx = 60;
constexpr qsizetype kPiecePoints = 64;        // points per drawn piece of a long way
constexpr qsizetype kThinAbovePoints = 2000;  // a way of more points is drawn thin

const QColor kBackground(0xff, 0xff, 0xff);
const QColor kGridFine(0xe8, 0xe8, 0xe8);
const QColor kGridCoarse(0xc8, 0xc8, 0xc8);
const QColor kLimit(0xc0, 0x30, 0x30);
const QColor kText(0x30, 0x30, 0x30);
const QColor kStart(0x10, 0x80, 0x40);
const QColor kFlip(0xe0, 0x80, 0x00);

QPen cosmetic(const QColor &colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Steps worth a number on the drawing: those that move or turn the drone.
bool marked(const plan::Step &s)
{
    return s.accepted() && (s.lastPoint > s.firstPoint || s.motion.turnDeg != 0
                            || s.command.action == plan::Action::Flip);
}

QString scaleText(double cm)
{
    return cm >= 100 ? QStringLiteral("%1 m").arg(cm / 100) : QStringLiteral("%1 cm").arg(cm);
}

} // namespace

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

void PathView::pathChanged()
{
    // Consecutive steps of one style make one polyline.
    mRuns.clear();
    const plan::FlightPath &path = mScene.path;
    // Grown point by point: QRectF's union ignores rectangles of no size.
    const QPointF start = project(mProjection, plan::Point{path.start.x, path.start.y, path.start.z});
    QPointF low = start, high = start;
    for (const plan::Step &s : path.steps) {
        if (s.lastPoint == s.firstPoint)
            continue;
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
    mPathBounds = QRectF(low, high);
    update();
}

QRectF PathView::boundsCm() const
{
    QPointF low = mPathBounds.topLeft(), high = mPathBounds.bottomRight();
    for (const MeasuredPoint &m : mScene.measured) {
        const QPointF p = project(mProjection, m.point);
        low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
        high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
    }
    return QRectF(low, high);
}

void PathView::fit()
{
    setViewState(fitted(boundsCm(), size(), kFitMarginPx));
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

void PathView::paint(QPainter &painter, QSize size) const
{
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), size));
    painter.fillRect(QRect(QPoint(0, 0), size), kBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintGrid(painter, size);
    paintLimits(painter, size);
    paintPath(painter, size);
    paintSteps(painter, size);
    paintLive(painter, size);
    paintScale(painter, size);
    painter.setPen(kText);
    painter.drawText(QPointF(8, 16), mProjection == Projection::Top ? tr("Top view") : tr("Side view"));
    painter.restore();
}

void PathView::paintGrid(QPainter &painter, QSize size) const
{
    const QTransform t = viewTransform(mState, size);
    const QRectF visible = t.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    painter.save();
    painter.setTransform(t, true);
    auto lines = [&](double every, const QColor &colour) {
        if (every * mState.pixelsPerCm < kMinGridGapPx)
            return false;
        const double x0 = std::ceil(visible.left() / every) * every;
        const double y0 = std::ceil(visible.top() / every) * every;
        if ((visible.width() + visible.height()) / every > kMaxGridLines)
            return false;
        painter.setPen(cosmetic(colour, 1));
        for (double x = x0; x <= visible.right(); x += every)
            painter.drawLine(QPointF(x, visible.top()), QPointF(x, visible.bottom()));
        for (double y = y0; y <= visible.bottom(); y += every)
            painter.drawLine(QPointF(visible.left(), y), QPointF(visible.right(), y));
        return true;
    };
    lines(kGridFineCm, kGridFine);
    if (!lines(kGridCoarseCm, kGridCoarse))
        lines(kGridFarCm, kGridCoarse);
    if (mProjection == Projection::Side) {
        painter.setPen(cosmetic(kText, 1.5));
        painter.drawLine(QPointF(visible.left(), 0), QPointF(visible.right(), 0));   // the floor
    }
    painter.restore();
}

void PathView::paintLimits(QPainter &painter, QSize size) const
{
    const QTransform t = viewTransform(mState, size);
    const plan::CheckSettings &limits = mScene.settings;
    painter.save();
    painter.setTransform(t, true);
    painter.setPen(cosmetic(kLimit, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    const QRectF visible = t.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    if (mProjection == Projection::Side) {
        painter.drawLine(QPointF(visible.left(), limits.ceilingCm), QPointF(visible.right(), limits.ceilingCm));
    } else if (limits.room) {
        const plan::RoomBox &r = *limits.room;
        painter.drawRect(QRectF(QPointF(r.minXCm, r.minYCm), QPointF(r.maxXCm, r.maxYCm)));
    }
    painter.restore();
}

void PathView::paintPath(QPainter &painter, QSize size) const
{
    const QTransform t = viewTransform(mState, size);
    painter.save();
    painter.setTransform(t, true);
    painter.setBrush(Qt::NoBrush);
    // A long way is drawn one pixel wide: Qt draws such lines on a fast
    // path, while a wider smoothed stroke of 20,000 lines takes a tenth of
    // a second. Plain joins, and runs drawn in pieces: the rasterizer's
    // work grows faster than the number of points of a single stroke.
    const double width = mScene.path.points.size() > kThinAbovePoints ? 1 : 2;
    QPen solid = cosmetic(QColor::fromRgba(kPathColour), width);
    solid.setCapStyle(Qt::FlatCap);
    solid.setJoinStyle(Qt::BevelJoin);
    QPen dashed = solid;
    dashed.setStyle(Qt::DashLine);
    for (const Run &run : mRuns) {
        painter.setPen(run.dashed ? dashed : solid);
        for (qsizetype from = 0; from + 1 < run.points.size(); from += kPiecePoints - 1) {
            const qsizetype n = std::min(kPiecePoints, run.points.size() - from);
            painter.drawPolyline(run.points.constData() + from, int(n));
        }
    }
    painter.restore();
}

void PathView::paintSteps(QPainter &painter, QSize size) const
{
    const QTransform t = viewTransform(mState, size);
    const plan::FlightPath &path = mScene.path;
    painter.save();
    // The start.
    const QPointF start = at(t, plan::Point{path.start.x, path.start.y, path.start.z});
    painter.setPen(cosmetic(kStart, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(start, 5, 5);
    painter.setPen(kStart);
    painter.drawText(start + QPointF(7, 14), tr("start"));

    // Numbers and headings where there is room for them; every flip.
    QSet<quint64> taken;
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(-20, -20, 20, 20);
    for (const plan::Step &s : path.steps) {
        if (!marked(s))
            continue;
        const QPointF p = at(t, path.points[s.lastPoint]);
        if (!inside.contains(p))
            continue;
        if (s.command.action == plan::Action::Flip) {
            painter.setPen(cosmetic(kFlip, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(p, 7, 7);
        }
        const quint64 cell = (quint64(quint32(int(p.x() / kLabelCellPx))) << 32)
                             | quint32(int(p.y() / kLabelCellPx));
        if (taken.contains(cell))
            continue;
        taken.insert(cell);
        painter.setPen(cosmetic(QColor::fromRgba(kPathColour), 1));
        painter.setBrush(QColor::fromRgba(kPathColour));
        painter.drawEllipse(p, 2.5, 2.5);
        if (mProjection == Projection::Top) {
            // The nose: clockwise headings turn it down the screen.
            const double h = s.pose.heading * std::numbers::pi / 180.0;
            painter.drawLine(p, p + kHeadingTickPx * QPointF(std::cos(h), std::sin(h)));
        }
        painter.setPen(kText);
        painter.drawText(p + QPointF(4, -4), QString::number(s.line));
    }
    painter.restore();
}

void PathView::paintLive(QPainter &painter, QSize size) const
{
    const QTransform t = viewTransform(mState, size);
    const plan::FlightPath &path = mScene.path;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The measured track, broken where the pad changes.
    painter.setPen(cosmetic(QColor::fromRgba(kMeasuredColour), 1.5));
    QPolygonF track;
    int pad = 0;
    auto flush = [&] {
        painter.setBrush(Qt::NoBrush);
        if (track.size() > 1)
            painter.drawPolyline(track);
        painter.setBrush(QColor::fromRgba(kMeasuredColour));
        for (const QPointF &p : std::as_const(track))
            painter.drawEllipse(p, 2.5, 2.5);
        track.clear();
    };
    for (const MeasuredPoint &m : mScene.measured) {
        if (m.padId != pad)
            flush();
        pad = m.padId;
        track << at(t, m.point);
    }
    flush();

    if (mScene.flownStep >= 0 && mScene.flownStep < path.steps.size()) {
        const plan::Step &s = path.steps[mScene.flownStep];
        painter.setPen(cosmetic(QColor::fromRgba(kFlownColour), 4));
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
        painter.setPen(cosmetic(QColor::fromRgba(kMarkerColour), 2));
        painter.setBrush(QColor::fromRgba(kMarkerColour));
        painter.drawEllipse(p, 5, 5);
        if (mProjection == Projection::Top) {
            const double h = m.heading * std::numbers::pi / 180.0;
            painter.drawLine(p, p + 2 * kHeadingTickPx * QPointF(std::cos(h), std::sin(h)));
        }
    }
    painter.restore();
}

void PathView::paintScale(QPainter &painter, QSize size) const
{
    // The shortest round length that is long enough to read.
    double cm = 10;
    for (double c : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        cm = c;
        if (c * mState.pixelsPerCm >= kScaleMinPx)
            break;
    }
    const double px = cm * mState.pixelsPerCm;
    const QPointF left(12, size.height() - 12);
    const QPointF right = left + QPointF(px, 0);
    painter.save();
    painter.setPen(cosmetic(kText, 1.5));
    painter.drawLine(left, right);
    painter.drawLine(left, left - QPointF(0, 5));
    painter.drawLine(right, right - QPointF(0, 5));
    painter.drawText(left + QPointF(0, -7), scaleText(cm));
    painter.restore();
}

void PathView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, size());
}

void PathView::resizeEvent(QResizeEvent *)
{
    emit resized();
}

void PathView::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    setViewState(zoomedAbout(mState, size(), event->position(), std::pow(kWheelStep, notches)));
    event->accept();
    emit viewMoved();
}

void PathView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    mDragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PathView::mouseMoveEvent(QMouseEvent *event)
{
    if (!mDragFrom)
        return;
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
}

} // namespace flightview
