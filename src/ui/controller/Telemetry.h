#pragma once
// Showing one telemetry datagram in the controller's status labels.

#include <QByteArray>

class CntWin;

namespace telemetry {

// Decodes one datagram's payload and sets labels 1 to 8 in order, up to
// the first label whose keys the datagram lacks.
void show(CntWin &window, const QByteArray &payload);

} // namespace telemetry
