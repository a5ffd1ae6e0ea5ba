// Placing the windows beside the controller on its screen.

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

// The top-left corners that keep a window of `size` wholly on the screen.
QPoint clampOnto(QPoint at, const QSize &size, const QRect &screen)
{
    const int right = std::max(screen.left(), screen.right() + 1 - size.width());
    const int bottom = std::max(screen.top(), screen.bottom() + 1 - size.height());
    return {std::clamp(at.x(), screen.left(), right), std::clamp(at.y(), screen.top(), bottom)};
}

} // namespace

QPoint forNewWindow(const QRect &controller, const QList<QRect> &others, const QSize &size,
                    const QRect &screen)
{
    // In order of preference: below the controller, then beside it or one
    // of the windows beside it (to the right, then the left), then above.
    QList<QRect> anchors{controller};
    anchors << others;
    QList<QPoint> candidates{{controller.left(), controller.bottom() + 1 + kGapPx}};
    for (const QRect &a : anchors) {
        candidates << QPoint(a.right() + 1 + kGapPx, a.top()) << QPoint(a.left() - kGapPx - size.width(), a.top())
                   << QPoint(a.left(), a.bottom() + 1 + kGapPx);
    }
    candidates << QPoint(controller.left(), controller.top() - kGapPx - size.height());
    for (QPoint &c : candidates)
        c = clampOnto(c, size, screen);
    // Where all of them cover the controller: the screen's corners too.
    candidates << clampOnto(screen.topLeft(), size, screen)
               << clampOnto({screen.right(), screen.top()}, size, screen)
               << clampOnto({screen.left(), screen.bottom()}, size, screen)
               << clampOnto(screen.bottomRight(), size, screen);

    const auto cost = [&](qsizetype i) {
        const QRect window(candidates[i], size);
        qint64 onOthers = 0;
        for (const QRect &o : others)
            onOthers += coveredArea(window, o);
        return std::make_tuple(coveredArea(window, controller), onOthers, i);
    };
    qsizetype best = 0;
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (cost(i) < cost(best))
            best = i;
    }
    return candidates[best];
}

QRect frameForNewWindow(const QRect &controller, const QList<QRect> &others, const QSize &size,
                        const QSize &minimum, const QRect &screen)
{
    const QRect whole(forNewWindow(controller, others, size, screen), size);
    if (!whole.intersects(controller))
        return whole;
    const int gap = kGapPx;
    const QRect free[] = {
        QRect(QPoint(controller.right() + 1 + gap, screen.top()), screen.bottomRight()),
        QRect(QPoint(screen.left(), controller.bottom() + 1 + gap), screen.bottomRight()),
        QRect(screen.topLeft(), QPoint(controller.left() - 1 - gap, screen.bottom())),
        QRect(screen.topLeft(), QPoint(screen.right(), controller.top() - 1 - gap)),
    };
    QSize best;
    const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
    for (const QRect &room : free) {
        const QRect inside = room.intersected(screen);
        if (inside.width() < minimum.width() || inside.height() < minimum.height())
            continue;
        const QSize fits = size.boundedTo(inside.size());
        if (!best.isValid() || area(fits) > area(best))
            best = fits;
    }
    if (!best.isValid())
        return whole;
    return {forNewWindow(controller, others, best, screen), best};
}

QRect ontoScreens(const QRect &frame, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return frame;
    QRect screen = screens.first();
    qint64 most = 0;
    for (const QRect &s : screens) {
        const qint64 shared = coveredArea(frame, s);
        if (shared > most) {
            most = shared;
            screen = s;
        }
    }
    return {clampOnto(frame.topLeft(), frame.size(), screen), frame.size()};
}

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
