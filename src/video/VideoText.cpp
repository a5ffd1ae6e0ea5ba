/*
 * Formats the Video window's texts from plain values: rates and counts for the status line,
 * telemetry fields for the overlay, elapsed times, and a free file name found by probing the
 * folder. Each function stands alone and keeps no state.
 */
#include "video/VideoText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace video {

QString statusLine(double framesPerSecond, double kbitPerSecond, qint64 damaged, double decodeMs)
{
    return QStringLiteral("%1 fps · %2 kbit/s · %3 %4 damaged · decode %5 ms")
        .arg(framesPerSecond, 0, 'f', 1)
        .arg(qRound64(kbitPerSecond))
        .arg(damaged)
        .arg(damaged == 1 ? QStringLiteral("frame") : QStringLiteral("frames"))
        .arg(decodeMs, 0, 'f', 1);
}

namespace {

bool number(const telemetry::KeyTable &state, const char *key, double *value)
{
    bool ok = false;
    *value = state.value(QString::fromLatin1(key)).trimmed().toDouble(&ok);
    // Text that parses as infinity or NaN counts as missing, so the overlay never shows it.
    return ok && std::isfinite(*value);
}

} // namespace

QString overlayText(const telemetry::KeyTable &state)
{
    QStringList parts;
    double value = 0;
    if (number(state, "bat", &value))
        parts << QStringLiteral("Battery %1 %").arg(qRound(value));
    if (number(state, "h", &value))   // cm
        parts << QStringLiteral("Height %1 m").arg(value / 100.0, 0, 'f', 2);
    if (number(state, "time", &value))   // seconds the motors have run
        parts << QStringLiteral("Flight time %1").arg(runningTime(qint64(value) * 1000));
    double x = 0, y = 0, z = 0;
    // The drone reports its speeds in decimetres per second.
    if (number(state, "vgx", &x) && number(state, "vgy", &y) && number(state, "vgz", &z))
        parts << QStringLiteral("Speed %1 m/s").arg(std::sqrt(x * x + y * y + z * z) / 10.0, 0, 'f', 1);
    return parts.join(QStringLiteral("   "));
}

QString noVideoText(qint64 sinceLastPictureMs)
{
    // Negative gaps show as 0, and division truncates: 1999 ms shows as 1 s.
    return QStringLiteral("No video for %1 s").arg(qMax<qint64>(0, sinceLastPictureMs) / 1000);
}

QString runningTime(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(seconds / 60 % 60, seconds >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return minutesAndSeconds;
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesAndSeconds);
}

QString timedFileName(const QString &folder, const QString &prefix, const QDateTime &at,
                      const QString &suffix)
{
    const QDir dir(folder);
    const QString stem = prefix + u' ' + at.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString path = dir.filePath(stem + u'.' + suffix);
    // Numbering starts at 2 and stops at the first name not on disk.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix));
    return path;
}

} // namespace video
