#include "link/StickMath.h"

#include <algorithm>

namespace stick {

int bandValue(qint64 offset)
{
    // C++ division truncates toward zero, which gives the wide centre band.
    return int(std::clamp<qint64>(offset / 10 * 20, -100, 100));
}

int horizontal(int x)
{
    return bandValue(qint64(x) - kCentre);
}

int vertical(int y)
{
    return bandValue(kCentre - qint64(y));
}

QString rcCommand(int leftRight, int forwardBack, int upDown, int yaw)
{
    return QStringLiteral("rc %1 %2 %3 %4").arg(leftRight).arg(forwardBack).arg(upDown).arg(yaw);
}

} // namespace stick
