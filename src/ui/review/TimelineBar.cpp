/*
 * Draws the flight as a timeline: a ruler of round times, a video band and a state band with their
 * gaps hatched, a tick per command time, and a red cursor line. Every position comes from track(),
 * the strip right of the band names, and xOf() and timeAt() convert between time and pixels across
 * it, so painting and clicking agree. setFlight() and setCursorTime() only store and repaint.
 * Until setFlight() gives a positive end, every time sits at the left edge and every click reads
 * as 0. A left press, or a drag with the left button held, emits cursorMoved().
 */
#include "ui/review/TimelineBar.h"

#include "flightlog/Scale.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Bands are 14 px tall with 4 px between rows, inside an 8 px margin; sizeHint() and the paint
// code both build on these.
constexpr int kMarginPx = 8;
constexpr int kBandPx = 14;
constexpr int kGapPx = 4;
// Labels of the time ruler stand at least this far apart.
constexpr int kLabelSpacingPx = 80;

const QColor kVideoColour(0x3a, 0x7b, 0xd5);
const QColor kStateColour(0x2c, 0x9a, 0x2c);
const QColor kCommandColour(0x40, 0x40, 0x40);
const QColor kCursorColour(0xd0, 0x20, 0x20);

// "1:05" along a flight of a minute or more, "12.5" along a shorter one.
QString rulerText(double t, double step, double end)
{
    // Minutes and seconds only for whole-second steps on a flight of a minute or more: t=65,
    // step=5, end=120 gives "1:05"; t=12.5, step=0.5 gives "12.5". Times are truncated to whole
    // seconds before splitting.
    if (step >= 1 && end >= 60)
        return QStringLiteral("%1:%2").arg(qint64(t) / 60).arg(qint64(t) % 60, 2, 10, QLatin1Char('0'));
    return QString::number(t, 'f', step < 1 ? 1 : 0);
}

} // namespace

TimelineBar::TimelineBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void TimelineBar::setFlight(double endS, const QList<flightlog::TimeRange> &videoGaps,
                            const QList<flightlog::TimeRange> &stateGaps, const QList<double> &commandTimes)
{
    mEnd = endS;
    mVideoGaps = videoGaps;
    mStateGaps = stateGaps;
    mCommands = commandTimes;
    update();
}

void TimelineBar::setCursorTime(double t)
{
    mCursor = t;
    update();
}

QRect TimelineBar::track() const
{
    const QFontMetrics metrics(font());
    // The bands' names on the left, in a column as wide as the longest.
    const int left = kMarginPx + metrics.horizontalAdvance(QStringLiteral("commands")) + 8;
    return QRect(left, kMarginPx, width() - left - kMarginPx, height() - 2 * kMarginPx);
}

QRect TimelineBar::videoBand() const
{
    const QRect t = track();
    // The ruler takes one line of text plus 2 px above the video band.
    const int ruler = QFontMetrics(font()).height() + 2;
    return QRect(t.left(), t.top() + ruler, t.width(), kBandPx);
}

QRect TimelineBar::stateBand() const
{
    return videoBand().translated(0, kBandPx + kGapPx);
}

int TimelineBar::xOf(double t) const
{
    const QRect r = track();
    if (mEnd <= 0)
        return r.left();
    // Times are clamped to 0..end, and width-1 makes the end land on the last pixel: left 80,
    // width 401, end 200, t=50 gives 80+lround(0.25*400)=180.
    return r.left() + int(std::lround(std::clamp(t / mEnd, 0.0, 1.0) * (r.width() - 1)));
}

double TimelineBar::timeAt(int x) const
{
    const QRect r = track();
    // A track one pixel wide or less would divide by zero, so every place reads as 0; otherwise
    // this undoes xOf() and clamps to 0..end.
    if (r.width() <= 1)
        return 0;
    return std::clamp(double(x - r.left()) / (r.width() - 1), 0.0, 1.0) * mEnd;
}

QSize TimelineBar::sizeHint() const
{
    const int line = QFontMetrics(font()).height();
    // Margins, the ruler line plus 2 px, then three rows of band and gap: video, states and
    // commands.
    return QSize(600, 2 * kMarginPx + line + 2 + 3 * (kBandPx + kGapPx));
}

QSize TimelineBar::minimumSizeHint() const
{
    return QSize(200, sizeHint().height());
}

void TimelineBar::paintBand(QPainter &painter, const QRect &band, const QList<flightlog::TimeRange> &gaps,
                            const QColor &colour) const
{
    painter.fillRect(band, colour);
    for (const flightlog::TimeRange &gap : gaps) {
        const int from = xOf(gap.from);
        // Every gap gets at least one pixel, so a very short one still shows.
        const int to = std::max(from + 1, xOf(gap.to));
        const QRect hole(from, band.top(), to - from, band.height());
        painter.fillRect(hole, QColor(0xf2, 0xf2, 0xf2));
        // A light fill first, then the diagonal hatch over it, so the band colour does not show
        // through.
        painter.fillRect(hole, QBrush(QColor(0x90, 0x90, 0x90), Qt::BDiagPattern));
    }
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // Shrunk by one pixel so the outline stays inside the band.
    painter.drawRect(band.adjusted(0, 0, -1, -1));
}

void TimelineBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect t = track();
    const QFontMetrics metrics(font());
    const QRect video = videoBand();
    const QRect states = stateBand();
    const QRect commands = states.translated(0, kBandPx + kGapPx);

    // The ruler: round times as many as fit.
    painter.setPen(palette().windowText().color());
    // As many labels as fit 80 px apart, at least one: a 400 px track and a 200 s flight give 5
    // labels, so 40 s is handed to niceStep().
    const double step = flightlog::niceStep(mEnd / std::max(1, t.width() / kLabelSpacingPx));
    // The 1e-9 lets the end still get its label when adding steps drifts just past it; the step >
    // 0 test keeps the loop from never ending when no usable step comes out.
    for (double at = 0; step > 0 && at <= mEnd + 1e-9; at += step) {
        const int x = xOf(at);
        const QString text = rulerText(at, step, mEnd);
        const int w = metrics.horizontalAdvance(text);
        painter.drawLine(x, video.top() - 3, x, video.top() - 1);
        // Centred on its tick but kept inside the track, so labels at either end are not cut off.
        painter.drawText(std::clamp(x - w / 2, t.left(), t.right() - w), t.top() + metrics.ascent(), text);
    }

    // The bands and their names.
    const auto name = [&](const QRect &band, const QString &text) {
        painter.setPen(palette().windowText().color());
        painter.drawText(QRect(kMarginPx, band.top(), t.left() - kMarginPx - 6, band.height()),
                         Qt::AlignRight | Qt::AlignVCenter, text);
    };
    paintBand(painter, video, mVideoGaps, kVideoColour);
    name(video, QStringLiteral("video"));
    paintBand(painter, states, mStateGaps, kStateColour);
    name(states, QStringLiteral("states"));
    name(commands, QStringLiteral("commands"));
    painter.setPen(kCommandColour);
    for (const double c : std::as_const(mCommands)) {
        const int x = xOf(c);
        painter.drawLine(x, commands.top(), x, commands.bottom());
    }

    // The cursor across all of it.
    painter.setPen(QPen(kCursorColour, 2));
    const int x = xOf(mCursor);
    // The cursor runs from just above the video band to just below the commands band.
    painter.drawLine(x, video.top() - 4, x, commands.bottom() + 2);
}

void TimelineBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit cursorMoved(timeAt(event->position().toPoint().x()));
}

void TimelineBar::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() rather than button(), so only a drag with the left button held moves the cursor;
    // hovering does not.
    if (event->buttons() & Qt::LeftButton)
        emit cursorMoved(timeAt(event->position().toPoint().x()));
}
