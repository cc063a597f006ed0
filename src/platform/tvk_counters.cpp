/*
 * Reads the Windows performance counter or, elsewhere, the steady clock. The difference of two
 * readings divided by the frequency gives seconds, so the reading and the frequency must come from
 * the same clock.
 */
#include "platform/tvk_counters.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <chrono>
#endif

namespace tvk {

#ifdef _WIN32

std::uint64_t readPerformanceCounter()
{
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

std::uint64_t getPerformanceFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

#else

using Clock = std::chrono::steady_clock;

std::uint64_t readPerformanceCounter()
{
    return Clock::now().time_since_epoch().count();
}

std::uint64_t getPerformanceFrequency()
{
    // `period` is the seconds per tick as a fraction, so its inverse is the rate: 1/1000000000
    // gives 1000000000.
    return Clock::period::den / Clock::period::num;
}

#endif

std::uint64_t readTimeStampCounter()
{
#if defined(__i386__) || defined(__x86_64__)
    // CPUID serialises; EAX is its leaf going in and the counter's low half coming out.
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // CPUID also overwrites EBX and ECX, hence the clobbers.
    __asm__ volatile("cpuid\n\trdtsc" : "+a"(low), "=d"(high) : : "ebx", "ecx", "memory");
    return std::uint64_t{high} << 32 | low;
#else
    // Also reached on x86 when the compiler defines neither macro.
    return readPerformanceCounter();
#endif
}

} // namespace tvk
