#include "foundation/tvk_timer.h"

#include "platform/tvk_counters.h"

namespace tvk {

namespace {

constexpr double calibrationSeconds = 0.1f;

/// Time-stamp ticks per second; 0 until calibrated.
std::uint64_t frequency = 0;

struct Instant {
    std::uint64_t performanceCount = 0;
    std::uint64_t timeStamp = 0;
};

/// Both counters at one moment. The thread can be pre-empted between two readings, so the tightest of a few tries wins.
Instant readBothCounters()
{
    constexpr int tries = 3;
    Instant tightest;
    std::uint64_t smallestGap = UINT64_MAX;
    for (int attempt = 0; attempt < tries; ++attempt) {
        Instant const instant = {readPerformanceCounter(), readTimeStampCounter()};
        std::uint64_t const gap = readPerformanceCounter() - instant.performanceCount;
        if (gap < smallestGap) {
            smallestGap = gap;
            tightest = instant;
        }
    }
    return tightest;
}

} // namespace

Timer::Timer()
{
    if (frequency == 0)
        calibrate();
    secondsPerTick = 1 / static_cast<double>(frequency);
    reset();
}

void Timer::reset()
{
    start = readTimeStampCounter();
}

float Timer::getTime()
{
    last = readTimeStampCounter();
    // The counters of two cores can be slightly apart.
    return last > start ? static_cast<float>(static_cast<double>(last - start) * secondsPerTick) : 0.0f;
}

void Timer::calibrate()
{
    auto const performanceFrequency = static_cast<double>(getPerformanceFrequency());
    Instant const first = readBothCounters();
    auto const secondsUntil = [&](std::uint64_t performanceCount) {
        return static_cast<double>(performanceCount - first.performanceCount) / performanceFrequency;
    };

    while (secondsUntil(readPerformanceCounter()) < calibrationSeconds) {
    }

    // The wait may have run over by any amount, so the ticks are divided by the time that really passed.
    Instant const second = readBothCounters();
    auto const ticks = static_cast<double>(second.timeStamp - first.timeStamp);
    frequency = static_cast<std::uint64_t>(ticks / secondsUntil(second.performanceCount));
}

} // namespace tvk
