// The telemetry as SubRip subtitles beside a recording.

#include "review/FlightReview.h"

#include "flightlog/Columns.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace review {

namespace {

// "00:01:02,000"
QByteArray cueTime(qint64 seconds)
{
    // Hours do not wrap: 3725 s gives "01:02:05,000".
    return QStringLiteral("%1:%2:%3,000")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

double valueAt(const Flight &flight, const char *column, double t)
{
    const int index = flightlog::columnIndex(QLatin1String(column));
    // A column the log does not know gives NaN, which number shows as "-".
    return index < 0 ? qQNaN() : flight.states.series(index).valueAt(t);
}

QString number(double value, const char *unit)
{
    // Rounded to a whole number: 42.6 cm gives "43 cm", NaN gives "-".
    return std::isnan(value) ? QStringLiteral("-") : QStringLiteral("%1 %2").arg(std::lround(value)).arg(QLatin1String(unit));
}

// The telemetry line at t, or what stands in for it.
QString telemetryLine(const Flight &flight, double t)
{
    if (!flight.hasStates())
        return QStringLiteral("no telemetry");
    // More than kStateGapS past the last state the log counts as ended.
    if (t > flight.logEndS() + kStateGapS)
        return QStringLiteral("the flight log has ended");
    for (const flightlog::TimeRange &gap : flight.stateGaps())
        if (t > gap.from + kStateGapS && t < gap.to)
            return QStringLiteral("no telemetry here");
    // The magnitude of the three velocity components; a missing one makes the speed NaN, shown as
    // "-".
    const double speed = std::hypot(valueAt(flight, "vgx", t), valueAt(flight, "vgy", t), valueAt(flight, "vgz", t));
    return QStringLiteral("height %1   speed %2   battery %3")
        .arg(number(valueAt(flight, "h", t), "cm"), number(speed, "dm/s"), number(valueAt(flight, "bat", t), "%"));
}

QString commandLine(const Flight &flight, double t)
{
    const qsizetype at = commandAt(flight, t);
    if (at < 0)
        return QStringLiteral("no command yet");
    const flightlog::CommandRecord &c = flight.commands[at];
    // Its answer once it has come.
    QString answer;
    // The answer shows only once its time is at or before t; before that, a command marked
    // noAnswer and not late shows "(no answer)".
    if (!c.answer.isEmpty() && !std::isnan(c.answerS) && c.answerS <= t)
        answer = QStringLiteral(" -> %1").arg(c.answer);
    else if (c.noAnswer && !c.late)
        answer = QStringLiteral(" (no answer)");
    return QStringLiteral("last command: %1%2").arg(c.command, answer);
}

} // namespace

QByteArray subtitles(const Flight &flight, const Recording &recording)
{
    QByteArray out;
    const double length = recording.endS() - recording.startS;
    // At least one cue, one a second rounded up: a recording 4.2 s long gets 5.
    const qint64 cues = std::max<qint64>(1, qint64(std::ceil(length)));
    for (qint64 k = 0; k < cues; ++k) {
        // The moment at the cue's start, on the flight's clock.
        const double t = recording.startS + double(k);
        out += QByteArray::number(k + 1) + "\r\n";
        out += cueTime(k) + " --> " + cueTime(k + 1) + "\r\n";
        out += telemetryLine(flight, t).toUtf8() + "\r\n";
        out += commandLine(flight, t).toUtf8() + "\r\n\r\n";
    }
    return out;
}

QString subtitlesPathFor(const QString &videoPath)
{
    const QFileInfo info(videoPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".srt"));
}

} // namespace review
