/// Internal to the library.
#pragma once

#include "math/tvk_frame.h"

namespace tvk {

/// The point of a shape's surface that is nearest to a given point, in the shape's coordinates.
struct SurfacePoint {
    SurfacePoint() = default;

    template <class Geometry>
    SurfacePoint(Geometry const& shape, Point const& from)
    {
        bool inside = false;
        point = shape.getClosestPoint(from, &inside, &normal, nullptr, nullptr, nullptr, nullptr);
        distance = inside ? -point.getDistanceTo(from) : point.getDistanceTo(from);
    }

    /// False when the given point lies on the surface itself.
    bool isDistinct() const { return distance != 0.0f && !normal.isZero(); }

    Point point;
    /// Out of the shape, from inside too.
    Direction normal;
    /// Negative inside.
    float distance = 0;
};

} // namespace tvk
