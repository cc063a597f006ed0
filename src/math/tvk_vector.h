#pragma once

#include "math/tvk_tuple.h"

namespace tvk {

/// A free vector: an offset, a velocity, a force, or a rotation as its axis times its angle in radians (right-handed).
/// Only the assignment operators and the setters change it; `scale`, `normalize` and the rest return a new vector.
class TVK_API Vector : public Tuple {
    TVK_ALLOCATED(Vector)

public:
    constexpr Vector() = default;
    constexpr Vector(float x, float y, float z) : Tuple(x, y, z) {}
    constexpr explicit Vector(float const* v) : Tuple(v) {}
    constexpr Vector(Tuple const& t) : Tuple(t) {}

    Vector operator-() const { return Tuple::operator-(); }
    Vector operator+(Vector const& v) const { return Tuple::operator+(v); }
    Vector operator-(Vector const& v) const { return Tuple::operator-(v); }
    Vector const& operator+=(Vector const& v) { return *this = *this + v; }
    Vector const& operator-=(Vector const& v) { return *this = *this - v; }
    Vector const& operator*=(float factor) { return *this = scale(factor); }

    Vector scale(float factor) const { return Tuple::scale(factor); }
    Vector abs() const { return Tuple::abs(); }
    Vector multiplyComponentWise(Tuple const& t) const { return Tuple::multiplyComponentWise(t); }
    /// The reciprocal of each component; infinite where that is zero.
    Vector invert() const { return Tuple::invert(); }

    float dot(Vector const& v) const { return Tuple::dot(v); }
    float dot(float x, float y, float z) const { return dot(Vector(x, y, z)); }
    Vector cross(Vector const& v) const { return Tuple::cross(v); }
    Vector cross(float x, float y, float z) const { return cross(Vector(x, y, z)); }

    float getLength() const { return getMagnitude(); }
    float getLengthSquared() const { return getMagnitudeSquared(); }
    /// The unit vector along this one; (1, 0, 0) for the zero vector.
    Vector normalize() const { return Tuple::normalize(); }

    /// The part of `v` along this vector; zero when this vector is.
    Vector getProjection(Vector const& v) const
    {
        float const lengthSquared = getLengthSquared();
        return lengthSquared <= 0.0f ? Vector() : scale(dot(v) / lengthSquared);
    }

    /// The part of `v` across this vector.
    Vector getPerpendicularProjection(Vector const& v) const { return v - getProjection(v); }

    /// In [0, pi]; 0 when either vector is zero.
    float getAngleTo(Vector const& v) const
    {
        float const length = getLength();
        float const lengths = length * v.getLength();
        return length == 0.0f || lengths == 0.0f ? 0.0f : clampedAcos(clamp(dot(v) / lengths, -1.0f, 1.0f));
    }

    Vector rotate(Vector const& rotation) const;

    bool IsNan() const { return std::isnan(getX()) || std::isnan(getY()) || std::isnan(getZ()); }
};

inline Vector operator*(Vector const& v, float factor)
{
    return v.scale(factor);
}
inline Vector operator*(float factor, Vector const& v)
{
    return v.scale(factor);
}
/// Multiplies by the reciprocal.
inline Vector operator/(Vector const& v, float divisor)
{
    return v.scale(1.0f / divisor);
}

/// Writes the absolute values of the three floats of `v` to `out`.
inline void componentAbs(float* out, float const* v)
{
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = std::fabs(v[axis]);
}

} // namespace tvk
