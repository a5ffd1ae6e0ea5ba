#include "ui/controller/StatusLabel.h"

#include <QPainter>

#include <cmath>

StatusLabel::StatusLabel(qreal layoutPointSize, QWidget *parent)
    : QLabel(parent), mLayoutPointSize(layoutPointSize)
{
    QFont f = font();
    f.setPointSizeF(layoutPointSize);
    setFont(f);
}

namespace {

// An estimate this far from the room decides without shaping the line:
// kerning and shaping move a short line's width by less than this.
constexpr qreal kEstimateMarginPx = 3;

} // namespace

StatusLabel::Size::Size(const QFont &font) : metrics(font)
{
    for (char16_t c = 0; c < advance.size(); ++c)
        advance[c] = metrics.horizontalAdvance(QChar(c));
}

qreal StatusLabel::Size::width(const QString &line, qreal room) const
{
    qreal estimate = 0;
    for (QChar c : line) {
        if (c.unicode() >= advance.size())
            return metrics.horizontalAdvance(line);
        estimate += advance[c.unicode()];
    }
    if (std::abs(estimate - room) < kEstimateMarginPx)
        return metrics.horizontalAdvance(line);
    return estimate;
}

const StatusLabel::Size &StatusLabel::size(int step)
{
    while (int(mSizes.size()) <= step) {
        QFont f = font();
        f.setPointSizeF(mLayoutPointSize - kPointStep * qreal(mSizes.size()));
        mSizes.emplace_back(f);
    }
    return mSizes[step];
}

bool StatusLabel::fits(const Size &size) const
{
    const QRectF room = contentsRect();
    // A one-line label shows one line; a taller one as many as its height takes.
    const qsizetype rows = wordWrap() ? qsizetype(room.height() / size.metrics.lineSpacing()) : 1;
    if (mLines.size() > std::max<qsizetype>(rows, 1))
        return false;
    for (const QString &line : mLines) {
        if (size.width(line, room.width()) > room.width())
            return false;
    }
    return true;
}

void StatusLabel::setText(const QString &text)
{
    if (text == this->text())
        return;
    mLines = text.split(u'\n');
    for (QString &line : mLines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    const int smallest = int(std::floor((mLayoutPointSize - kSmallestPointSize) / kPointStep));
    int step = 0;
    while (step < smallest && !fits(size(step)))
        ++step;
    mCut = !fits(size(step));
    const qreal pointSize = mLayoutPointSize - kPointStep * step;
    if (font().pointSizeF() != pointSize) {
        QFont f = font();
        f.setPointSizeF(pointSize);
        setFont(f);
    }
    setToolTip(text);
    QLabel::setText(text);
}

void StatusLabel::paintEvent(QPaintEvent *event)
{
    if (!mCut) {
        QLabel::paintEvent(event);
        return;
    }
    // Even the smallest size is too large: show what fits, each line cut
    // with an ellipsis, and an ellipsis for lines that find no room.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const QRectF room = contentsRect();
    const qsizetype rows = std::max<qsizetype>(
        1, wordWrap() ? qsizetype(room.height() / metrics.lineSpacing()) : 1);
    const qreal top = wordWrap() ? room.top()
                                 : room.top() + (room.height() - metrics.height()) / 2;
    for (qsizetype i = 0; i < rows && i < mLines.size(); ++i) {
        QString line = mLines[i];
        if (i == rows - 1 && mLines.size() > rows)
            line += QChar(0x2026);
        const QString shown = metrics.elidedText(line, Qt::ElideRight, room.width());
        painter.drawText(QPointF(room.left(), top + qreal(i) * metrics.lineSpacing() + metrics.ascent()),
                         shown);
    }
}
