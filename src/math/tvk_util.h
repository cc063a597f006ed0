#pragma once

#include "platform/tvk_export.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace tvk {

class Frame;

constexpr float pi = 3.14159265f;
constexpr float twoPi = 2.0f * pi;

/// Equal or unordered values give `b`.
constexpr float min(float a, float b)
{
    return a - b < 0.0f ? a : b;
}
constexpr int min(int a, int b)
{
    return a < b ? a : b;
}
constexpr unsigned int min(unsigned int a, unsigned int b)
{
    return a < b ? a : b;
}

/// Equal or unordered values give `a`.
constexpr float max(float a, float b)
{
    return a - b < 0.0f ? b : a;
}
constexpr int max(int a, int b)
{
    return a > b ? a : b;
}
constexpr unsigned int max(unsigned int a, unsigned int b)
{
    return a > b ? a : b;
}

constexpr float maxOf3(float a, float b, float c)
{
    return max(max(a, b), c);
}

/// NaN, and limits in the wrong order, give `high`.
constexpr float clamp(float value, float low, float high)
{
    return min(max(value, low), high);
}
constexpr int clamp(int value, int low, int high)
{
    return min(max(value, low), high);
}

/// -1 for a negative value, +1 for any other, zero included.
constexpr int sign(float value)
{
    return value < 0.0f ? -1 : 1;
}

constexpr float square(float value)
{
    return value * value;
}

inline float reciprocalSqrt(float value)
{
    return 1.0f / std::sqrt(value);
}

/// Limits a sine or cosine that rounding has pushed out of [-1, 1]. Unlike `clamp`, it takes NaN to -1.
constexpr float clampToUnitRange(float value)
{
    return value >= 1.0f ? 1.0f : value >= -1.0f ? value : -1.0f;
}

inline float clampedAcos(float cosine)
{
    return std::acos(clampToUnitRange(cosine));
}
inline float clampedAsin(float sine)
{
    return std::asin(clampToUnitRange(sine));
}

// The standard function itself: a second template of the same shape would make the standard algorithms ambiguous.
using std::swap;

/// Conveniences for the host.
class TVK_API Util {
public:
    /// Fills `out` with the 16 elements of the frame's homogeneous matrix, column by column.
    static void createGLMatrixf(float* out, Frame const& frame);
    static void createGLMatrixd(double* out, Frame const& frame);

    /// A prime hash table capacity above `n`, from a series that roughly doubles; `n` itself beyond the series.
    static unsigned int getLargerPrime(unsigned int n);
};

} // namespace tvk
