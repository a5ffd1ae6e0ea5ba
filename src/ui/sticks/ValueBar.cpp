/*
 * Draws one value, clamped to -100..100, as a bar growing from the middle of a track. The name
 * stands in a fixed column on the left and the number in one on the right. setValue() repaints
 * only when the clamped value changes.
 */
#include "ui/sticks/ValueBar.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int kNameWidthPx = 90;
constexpr int kNumberWidthPx = 40;

} // namespace

ValueBar::ValueBar(const QString &name, QWidget *parent) : QWidget(parent), mName(name)
{
    setAccessibleName(name);
}

void ValueBar::setValue(int value)
{
    // The value is clamped before the comparison, so 150 arriving after 100 triggers no repaint.
    value = std::clamp(value, -100, 100);
    if (value == mValue)
        return;
    mValue = value;
    update();
}

QSize ValueBar::sizeHint() const
{
    // Leaves 160 px for the track between the two text columns.
    return {kNameWidthPx + kNumberWidthPx + 160, fontMetrics().height() + 6};
}

void ValueBar::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    const QRect all = rect();
    g.setPen(palette().color(QPalette::WindowText));
    g.drawText(QRect(0, 0, kNameWidthPx, all.height()), Qt::AlignLeft | Qt::AlignVCenter, mName);
    g.drawText(QRect(all.width() - kNumberWidthPx, 0, kNumberWidthPx, all.height()),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(mValue));

    // The track spans the gap between the name and number columns, less 6 px before the number and
    // 2 px at the top and bottom.
    const QRect track(kNameWidthPx, 2, all.width() - kNameWidthPx - kNumberWidthPx - 6, all.height() - 4);
    g.fillRect(track, palette().color(QPalette::Base));
    g.setPen(palette().color(QPalette::Mid));
    g.drawRect(track.adjusted(0, 0, -1, -1));
    const int middle = track.left() + track.width() / 2;
    // Half the width is divided first in integers: a 151 px track gives 75, so the value -30 gives
    // a bar from the middle -22 px to the middle.
    const int length = mValue * (track.width() / 2) / 100;
    QRect bar = QRect(QPoint(std::min(middle, middle + length), track.top() + 2),
                      QPoint(std::max(middle, middle + length), track.bottom() - 2));
    g.fillRect(bar, palette().color(QPalette::Highlight));
    g.setPen(palette().color(QPalette::WindowText));
    // Drawn after the bar, so the zero line stays visible over it.
    g.drawLine(middle, track.top(), middle, track.bottom());
}
