#include "common/Clock.h"

#include <chrono>

namespace monotonic {

qint64 nowUs()
{
    // The platform's monotonic clock; its reference point is fixed for the
    // life of the machine.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 nowMs()
{
    return nowUs() / 1000;
}

} // namespace monotonic
