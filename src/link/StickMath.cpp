/*
 * Turns pad pixels into stick values, builds the rc command text, and reads it back.
 */
#include "link/StickMath.h"

#include <QStringList>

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
    // Reversed so that a smaller y reads as up: y 20 gives an offset of 30, so the value is 60.
    return bandValue(kCentre - qint64(y));
}

QString rcCommand(int leftRight, int forwardBack, int upDown, int yaw)
{
    return QStringLiteral("rc %1 %2 %3 %4").arg(leftRight).arg(forwardBack).arg(upDown).arg(yaw);
}

std::optional<Sticks> readSticks(const QString &command)
{
    // Splitting on single blanks means a doubled blank leaves an empty word that fails toInt.
    const QStringList words = command.split(u' ');
    if (words.size() != 5 || words[0] != u"rc")
        return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = words[i + 1].toInt(&ok);
        if (!ok || v[i] < -100 || v[i] > 100)
            return std::nullopt;
    }
    return Sticks{v[0], v[1], v[2], v[3]};
}

} // namespace stick
