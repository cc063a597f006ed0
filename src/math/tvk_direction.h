#pragma once

#include "math/tvk_vector.h"

namespace tvk {

/// A unit vector that remembers the length it had before it was normalised. A vector too short to normalise gives the
/// zero direction, which reads as the x axis and which only `isZero` tells apart.
class TVK_API Direction {
    TVK_ALLOCATED(Direction)

public:
    /// The zero direction.
    Direction() = default;
    /// With `isUnit` the components are taken as they are, unchecked, and the original length is 1.
    Direction(float x, float y, float z, bool isUnit = false) { set(x, y, z, isUnit); }
    explicit Direction(Tuple const& t, bool isUnit = false) { set(t, isUnit); }
    explicit Direction(float const* v, bool isUnit = false) { set(v[0], v[1], v[2], isUnit); }

    void set(Tuple const& t, bool isUnit = false) { set(t.getX(), t.getY(), t.getZ(), isUnit); }

    void set(float x, float y, float z, bool isUnit = false)
    {
        unit.set(x, y, z);
        if (isUnit)
            setOriginalLength(1.0f);
        else
            normalize();
    }

    void setZero() { *this = Direction(); }
    bool isZero() const { return getOriginalLength() == 0.0f; }
    float getOriginalLength() const { return unit.words[3]; }

    float getX() const { return unit.getX(); }
    float getY() const { return unit.getY(); }
    float getZ() const { return unit.getZ(); }
    float get(unsigned int axis) const { return unit[static_cast<int>(axis)]; }
    float operator[](int axis) const { return unit[axis]; }
    operator Vector() const { return unit; }

    /// The original length of the result is 1, even for the zero direction.
    Direction operator-() const { return Direction(-unit, true); }
    Vector operator+(Vector const& v) const { return unit + v; }
    Vector operator-(Vector const& v) const { return unit - v; }

    Vector scale(float factor) const { return unit.scale(factor); }
    Vector abs() const { return unit.abs(); }
    Vector multiplyComponentWise(Tuple const& t) const { return unit.multiplyComponentWise(t); }

    float dot(Vector const& v) const { return unit.dot(v); }
    float dot(float x, float y, float z) const { return unit.dot(x, y, z); }
    Vector cross(Vector const& v) const { return unit.cross(v); }
    Vector cross(float x, float y, float z) const { return unit.cross(x, y, z); }

    /// The part of `v` along this direction.
    Vector getProjection(Vector const& v) const { return scale(dot(v)); }
    /// The part of `v` across this direction.
    Vector getPerpendicularProjection(Vector const& v) const { return v - getProjection(v); }

    /// Some direction at a right angle to this one; the x axis for the zero direction.
    Direction getPerpendicular() const
    {
        if (isZero())
            return Direction(1.0f, 0.0f, 0.0f, true);
        // The cross product is well conditioned with an axis that is far from parallel.
        constexpr float closeToXAxis = 0.8f;
        return Direction(std::fabs(getX()) > closeToXAxis ? cross(0.0f, 0.0f, -1.0f) : cross(1.0f, 0.0f, 0.0f));
    }

    /// In [0, pi]; 0 when this direction or `v` is zero.
    float getAngleTo(Vector const& v) const
    {
        float const length = v.getLength();
        return isZero() || length == 0.0f ? 0.0f : clampedAcos(dot(v) / length);
    }

    float getAngleTo(Direction const& other) const { return clampedAcos(dot(other)); }

    /// The zero direction stays zero.
    Direction rotate(Vector const& rotation) const { return isZero() ? *this : Direction(unit.rotate(rotation)); }

protected:
    void normalize()
    {
        float const lengthSquared = unit.getLengthSquared();
        if (lengthSquared < square(FLT_EPSILON)) {
            setZero();
            return;
        }
        float const length = std::sqrt(lengthSquared);
        unit = unit / length;
        setOriginalLength(length);
    }

private:
    void setOriginalLength(float length) { unit.words[3] = length; }

    Vector unit{1.0f, 0.0f, 0.0f};
};

} // namespace tvk
