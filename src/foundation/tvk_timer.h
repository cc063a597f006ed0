#pragma once

#include "foundation/tvk_allocated.h"

#include <cstdint>

namespace tvk {

/// A stopwatch over the processor's time-stamp counter.
class TVK_API Timer {
    TVK_ALLOCATED(Timer)

public:
    /// The first timer of a process calibrates the counter; make it before other threads can make theirs.
    Timer();

    void reset();
    /// Seconds since construction or the last `reset`.
    float getTime();

    /// Measures the counter's rate for the timers made from now on. Busy-waits for 0.1 s.
    static void calibrate();

private:
    std::uint64_t start = 0;
    std::uint64_t last = 0;
    // Double, because a float cannot tell apart the tick counts of even a hundredth of a second.
    double secondsPerTick = 0;
};

} // namespace tvk
