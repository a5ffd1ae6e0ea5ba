#pragma once
// The Video window's texts that need no widget: the line under the
// picture, the telemetry overlay, the "no video" note, the recording's
// running time, and the names of snapshots and recordings.

#include "link/TelemetryDecoder.h"

#include <QDateTime>
#include <QString>

namespace video {

// "30.0 fps · 2210 kbit/s · 0 frames damaged · decode 3.1 ms"
QString statusLine(double framesPerSecond, double kbitPerSecond, qint64 damaged, double decodeMs);

// Battery, height, flight time and speed from a state's fields, in that
// order; a quantity whose field is missing or not a number is left out,
// and a state with none of them gives an empty text.
QString overlayText(const telemetry::KeyTable &state);

// "No video for N s", N the whole seconds since the last picture.
QString noVideoText(qint64 sinceLastPictureMs);

// "m:ss", or "h:mm:ss" from an hour on.
QString runningTime(qint64 ms);

// A file in folder named by the date and time, "<prefix> 2026-12-13
// 18-45-02.<suffix>", with " (2)", " (3)"... added when that name is taken.
QString timedFileName(const QString &folder, const QString &prefix, const QDateTime &at,
                      const QString &suffix);

} // namespace video
