#pragma once

#include "foundation/tvk_allocated.h"
#include "foundation/tvk_assert.h"
#include "math/tvk_util.h"

namespace tvk {

class DebugStream;

/// Three components, and the arithmetic that `Vector`, `Point` and `Direction` give their own types to.
class TVK_API Tuple {
    TVK_ALLOCATED(Tuple)

public:
    float getX() const { return words[0]; }
    float getY() const { return words[1]; }
    float getZ() const { return words[2]; }
    void setX(float x) { words[0] = x; }
    void setY(float y) { words[1] = y; }
    void setZ(float z) { words[2] = z; }

    void set(float x, float y, float z)
    {
        words[0] = x;
        words[1] = y;
        words[2] = z;
    }

    /// Axis 0 is x, 1 is y and 2 is z.
    float get(int axis) const { return (*this)[axis]; }
    void set(int axis, float value) { (*this)[axis] = value; }

    float operator[](int axis) const
    {
        TVK_ASSERT(axis >= 0 && axis < 3);
        return words[axis];
    }

    float& operator[](int axis)
    {
        TVK_ASSERT(axis >= 0 && axis < 3);
        return words[axis];
    }

    /// The components as an array of three floats.
    float const* getData() const { return words; }

    float getMagnitude() const { return std::sqrt(getMagnitudeSquared()); }
    float getMagnitudeSquared() const { return dot(*this); }

    /// False when a component is infinite or not a number.
    bool isFinite() const { return std::isfinite(getX()) && std::isfinite(getY()) && std::isfinite(getZ()); }

    /// Exact comparison of x, y and z.
    bool operator==(Tuple const& t) const { return getX() == t.getX() && getY() == t.getY() && getZ() == t.getZ(); }
    bool operator!=(Tuple const& t) const { return !(*this == t); }

protected:
    constexpr Tuple() = default;
    constexpr Tuple(float x, float y, float z) : words{x, y, z, 0.0f} {}
    constexpr explicit Tuple(float const* v) : Tuple(v[0], v[1], v[2]) {}

    Tuple operator-() const { return {-getX(), -getY(), -getZ()}; }
    Tuple operator+(Tuple const& t) const { return {getX() + t.getX(), getY() + t.getY(), getZ() + t.getZ()}; }
    Tuple operator-(Tuple const& t) const { return {getX() - t.getX(), getY() - t.getY(), getZ() - t.getZ()}; }
    Tuple const& operator+=(Tuple const& t) { return *this = *this + t; }
    Tuple const& operator-=(Tuple const& t) { return *this = *this - t; }

    Tuple scale(float factor) const { return {getX() * factor, getY() * factor, getZ() * factor}; }
    Tuple abs() const { return {std::fabs(getX()), std::fabs(getY()), std::fabs(getZ())}; }
    Tuple invert() const { return {1.0f / getX(), 1.0f / getY(), 1.0f / getZ()}; }
    float dot(Tuple const& t) const { return getX() * t.getX() + getY() * t.getY() + getZ() * t.getZ(); }

    Tuple multiplyComponentWise(Tuple const& t) const
    {
        return {getX() * t.getX(), getY() * t.getY(), getZ() * t.getZ()};
    }

    Tuple cross(Tuple const& t) const
    {
        return {getY() * t.getZ() - getZ() * t.getY(), getZ() * t.getX() - getX() * t.getZ(),
                getX() * t.getY() - getY() * t.getX()};
    }

    Tuple normalize() const
    {
        float const length = getMagnitude();
        return length != 0.0f ? scale(1.0f / length) : Tuple(1.0f, 0.0f, 0.0f);
    }

private:
    friend class Direction;
    friend class Matrix;

    /// x, y, z and a fourth word, to which only `Direction` gives a meaning.
    float words[4] = {};
};

/// Writes "{x, y, z}", with no line end.
TVK_API DebugStream& operator<<(DebugStream& stream, Tuple const& tuple);

} // namespace tvk
