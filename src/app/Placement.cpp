// Placing the Record & Play window beside the controller on its screen.

#include "app/Placement.h"

#include <QList>

#include <algorithm>
#include <tuple>

namespace placement {

namespace {

qint64 coveredArea(const QRect &window, const QRect &other)
{
    const QRect both = window.intersected(other);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

qint64 squaredDistance(QPoint a, QPoint b)
{
    const qint64 dx = a.x() - b.x();
    const qint64 dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

QPoint besideController(const QRect &controller, const QSize &size, const QRect &screen)
{
    const QPoint rule(controller.right() + 1 + kGapPx, controller.top());
    // The top-left corners that keep the window wholly on the screen.
    const int left = screen.left();
    const int top = screen.top();
    const int right = std::max(left, screen.right() + 1 - size.width());
    const int bottom = std::max(top, screen.bottom() + 1 - size.height());
    const auto onScreen = [&](int x, int y) {
        return QPoint(std::clamp(x, left, right), std::clamp(y, top, bottom));
    };

    // The rule's place moved onto the screen; the nearest places on each
    // side of the controller, with the gap and without; and the screen's
    // corners, where the least cover lies when none is free of it.
    QList<QPoint> candidates{onScreen(rule.x(), rule.y()), {left, top}, {right, top},
                             {left, bottom}, {right, bottom}};
    for (const int margin : {kGapPx, 0}) {
        const QRect around = controller.adjusted(-margin, -margin, margin, margin);
        candidates << onScreen(around.right() + 1, rule.y())
                   << onScreen(around.left() - size.width(), rule.y())
                   << onScreen(rule.x(), around.bottom() + 1)
                   << onScreen(rule.x(), around.top() - size.height());
    }

    const QRect gapAround = controller.adjusted(-kGapPx, -kGapPx, kGapPx, kGapPx);
    const auto cost = [&](QPoint at) {
        const QRect window(at, size);
        return std::make_tuple(coveredArea(window, controller), window.intersects(gapAround),
                               squaredDistance(at, rule));
    };
    return *std::min_element(candidates.cbegin(), candidates.cend(),
                             [&](QPoint a, QPoint b) { return cost(a) < cost(b); });
}

} // namespace placement
