#pragma once

#include <cstdint>

namespace tvk {

/// The system's monotonic high-resolution counter, and its ticks per second.
std::uint64_t readPerformanceCounter();
std::uint64_t getPerformanceFrequency();

/// The processor's time-stamp counter, read once all earlier instructions have finished. Its rate has to be measured.
/// On processors other than x86 the performance counter stands in for it.
std::uint64_t readTimeStampCounter();

} // namespace tvk
