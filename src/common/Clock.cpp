#include "common/Clock.h"

#include <QElapsedTimer>

namespace monotonic {

qint64 nowMs()
{
    // QElapsedTimer picks the platform's monotonic clock; its reference
    // point is fixed for the life of the machine.
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

} // namespace monotonic
