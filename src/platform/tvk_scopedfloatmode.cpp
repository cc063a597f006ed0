#include "platform/tvk_scopedfloatmode.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_IX86)
#define TVK_HAS_SSE
#include <xmmintrin.h>
#endif

namespace tvk {

namespace {

// The standard library has no word for flushing denormals, so that goes to the processor's control register.
#if defined(TVK_HAS_SSE)

constexpr std::uint64_t flushToZero = 0x8000;
constexpr std::uint64_t roundTowardZero = 0x6000;
constexpr std::uint64_t allExceptionsMasked = 0x1F80;
constexpr std::uint64_t denormalsAreZero = 0x0040;
constexpr std::uint64_t stepControlBits = flushToZero | roundTowardZero | allExceptionsMasked | denormalsAreZero;
constexpr std::uint64_t exceptionFlags = 0x003F;

std::uint64_t readControl()
{
    return _mm_getcsr();
}

void writeControl(std::uint64_t control)
{
    _mm_setcsr(static_cast<unsigned int>(control));
}

#elif defined(__aarch64__)

constexpr std::uint64_t flushToZero = 1u << 24;
constexpr std::uint64_t stepControlBits = flushToZero;
// The flags live in a register of their own, which the standard library keeps.
constexpr std::uint64_t exceptionFlags = 0;

std::uint64_t readControl()
{
    std::uint64_t control = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(control));
    return control;
}

void writeControl(std::uint64_t control)
{
    __asm__ __volatile__("msr fpcr, %0" : : "r"(control));
}

#else

// Other processors keep their denormals.
constexpr std::uint64_t stepControlBits = 0;
constexpr std::uint64_t exceptionFlags = 0;

std::uint64_t readControl()
{
    return 0;
}

void writeControl(std::uint64_t) {}

#endif

} // namespace

// Holding the environment clears the pending flags and masks every exception.
ScopedFloatMode::ScopedFloatMode() : savedControl(readControl() & ~exceptionFlags)
{
    std::feholdexcept(&savedEnvironment);
    std::fesetround(FE_TOWARDZERO);
    writeControl(readControl() | stepControlBits);
}

// Only the host's modes come back: the flags that the step raised stay for the host to read.
ScopedFloatMode::~ScopedFloatMode()
{
    std::fexcept_t raised = {};
    std::fegetexceptflag(&raised, FE_ALL_EXCEPT);
    std::fesetenv(&savedEnvironment);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetexceptflag(&raised, FE_ALL_EXCEPT);
    writeControl(savedControl | (readControl() & exceptionFlags));
}

} // namespace tvk
