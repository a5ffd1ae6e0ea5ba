#pragma once
// Everything that differs between the platforms Flitbench runs on.

#include <QString>

namespace platform {

// The line end that recorded texts and flight plan files use on every
// platform (they travel between machines).
inline const QString kCrLf = QStringLiteral("\r\n");

// The platform's own line end, used where text is only shown: status
// labels and the message log.
QString lineEnd();

// File name of the video player inside the "ffmpeg" folder beside the
// program.
QString playerFileName();

} // namespace platform
