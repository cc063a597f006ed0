#pragma once

#include "math/tvk_vector.h"

namespace tvk {

/// A position. Unlike a `Vector`, it moves with the origin of a frame that transforms it.
class TVK_API Point : public Tuple {
    TVK_ALLOCATED(Point)

public:
    constexpr Point() = default;
    constexpr Point(float x, float y, float z) : Tuple(x, y, z) {}
    constexpr explicit Point(float const* v) : Tuple(v) {}
    constexpr Point(Tuple const& t) : Tuple(t) {}

    Point operator+(Vector const& v) const { return Tuple::operator+(v); }
    Point operator-(Vector const& v) const { return Tuple::operator-(v); }
    Vector operator-(Point const& p) const { return Tuple::operator-(p); }
    Point const& operator+=(Vector const& v) { return *this = *this + v; }
    Point const& operator-=(Vector const& v) { return *this = *this - v; }

    Point scale(float factor) const { return Tuple::scale(factor); }
    Point multiplyComponentWise(Tuple const& t) const { return Tuple::multiplyComponentWise(t); }
    /// The reciprocal of each coordinate; infinite where that is zero.
    Point invert() const { return Tuple::invert(); }

    Vector getVectorTo(Point const& p) const { return p - *this; }
    Vector getVectorTo(float x, float y, float z) const { return getVectorTo(Point(x, y, z)); }
    float getDistanceTo(Point const& p) const { return getVectorTo(p).getLength(); }
    float getDistanceTo(float x, float y, float z) const { return getDistanceTo(Point(x, y, z)); }
    float getSquaredDistanceTo(Point const& p) const { return getVectorTo(p).getLengthSquared(); }
    float getSquaredDistanceTo(float x, float y, float z) const { return getSquaredDistanceTo(Point(x, y, z)); }
    Point getMidpointTo(Point const& p) const { return *this + getVectorTo(p) * 0.5f; }
};

/// The lowest corner of the box that `a` and `b` span.
inline Point componentMin(Point const& a, Point const& b)
{
    Point lowest = a;
    for (int axis = 0; axis < 3; ++axis)
        lowest[axis] = b[axis] < a[axis] ? b[axis] : a[axis];
    return lowest;
}

/// The highest corner of the box that `a` and `b` span.
inline Point componentMax(Point const& a, Point const& b)
{
    Point highest = a;
    for (int axis = 0; axis < 3; ++axis)
        highest[axis] = b[axis] > a[axis] ? b[axis] : a[axis];
    return highest;
}

} // namespace tvk
