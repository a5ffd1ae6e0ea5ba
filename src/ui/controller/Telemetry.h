#pragma once
// Showing one telemetry datagram in the controller's status labels.

#include "link/TelemetryDecoder.h"

class CntWin;

namespace telemetry {

// Sets labels 1 to 8 from one datagram's fields, in order, up to the
// first label whose keys the datagram lacks.
void show(CntWin &window, const KeyTable &state);

} // namespace telemetry
