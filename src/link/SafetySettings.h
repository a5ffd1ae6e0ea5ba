#pragma once
// The safety switches kept between runs: the room fence (off at first:
// outdoors a hobbyist has no room) and the check before takeoff, with its
// limits (enforced: off at first). The fence's ceiling, room box and SDK
// version are the plan check's (plan::loadCheckSettings).

#include "link/DroneLink.h"

class QSettings;

namespace safety {

bool loadFenceOn(const QSettings &settings);
void saveFenceOn(QSettings &settings, bool on);
TakeoffCheck loadTakeoffCheck(const QSettings &settings);
void saveTakeoffCheck(QSettings &settings, const TakeoffCheck &check);

} // namespace safety
