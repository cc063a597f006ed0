#pragma once

#include "math/tvk_point.h"

namespace tvk {

/// The points origin + t extent, for t in [0, 1].
class TVK_API LineSegment {
    TVK_ALLOCATED(LineSegment)

public:
    LineSegment() = default;
    LineSegment(Point const& start, Point const& end) : origin(start), extent(end - start) {}
    LineSegment(Point const& start, Vector const& startToEnd) : origin(start), extent(startToEnd) {}

    Point getOrigin() const { return origin; }
    Vector getExtent() const { return extent; }
    Point getEndPoint() const { return origin + extent; }
    /// `t` is not clamped.
    Point getPointAt(float t) const { return origin + extent * t; }

    Point getClosestPoint(Point const& point) const
    {
        float t = 0.0f;
        getSquaredDistanceTo(point, &t);
        return getPointAt(t);
    }

    /// `t` receives the parameter of the closest point.
    float getSquaredDistanceTo(Point const& point, float* t = nullptr) const;
    /// `s` and `t` receive the parameters of the closest pair, on this segment and on the other.
    float getSquaredDistanceTo(LineSegment const& other, float* s = nullptr, float* t = nullptr) const;

private:
    Point origin;
    Vector extent;
};

} // namespace tvk
