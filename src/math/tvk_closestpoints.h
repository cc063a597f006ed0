/// What the closest-point queries share. Internal to the library.
#pragma once

#include "math/tvk_tuple.h"

namespace tvk {

/// A vector in double precision. The closest-point queries subtract products of squared lengths, which in single
/// precision leaves only noise for nearly parallel edges, or close to a large triangle.
struct PreciseVector {
    PreciseVector(double x, double y, double z) : x(x), y(y), z(z) {}
    explicit PreciseVector(Tuple const& t) : PreciseVector(t[0], t[1], t[2]) {}

    PreciseVector operator+(PreciseVector const& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PreciseVector operator-(PreciseVector const& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PreciseVector operator*(double factor) const { return {x * factor, y * factor, z * factor}; }
    PreciseVector cross(PreciseVector const& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    double dot(PreciseVector const& v) const { return x * v.x + y * v.y + z * v.z; }
    double getLengthSquared() const { return dot(*this); }

    double x;
    double y;
    double z;
};

/// The quotient limited to [0, 1], for a denominator that is not negative. It never divides by zero.
template <class Scalar>
Scalar clampedRatio(Scalar numerator, Scalar denominator)
{
    if (numerator <= 0)
        return 0;
    return numerator >= denominator ? 1 : numerator / denominator;
}

/// Writes a result that the caller may not want.
template <class Scalar>
void report(float* out, Scalar value)
{
    if (out)
        *out = static_cast<float>(value);
}

} // namespace tvk
