#pragma once

#include "math/tvk_boundingbox.h"
#include "math/tvk_lineboxdistance.h"
#include "math/tvk_linesegment.h"

namespace tvk {

/// A box along the axes of the frame it is given in. Its surface belongs to it: touching counts in every test.
class TVK_API AABB : public BoundingBox {
    TVK_ALLOCATED(AABB)

public:
    AABB() = default;
    AABB(Point const& centre, Vector const& halfExtents) : BoundingBox(centre, halfExtents) {}
    explicit AABB(Vector const& halfExtents) : BoundingBox(halfExtents) {}

    static AABB fromCorners(Point const& lowest, Point const& highest)
    {
        return {lowest.getMidpointTo(highest), (highest - lowest) * 0.5f};
    }

    Point getMin() const { return origin - extent; }
    Point getMax() const { return origin + extent; }

    bool contains(Point const& point) const { return isAtMost(getMin(), point) && isAtMost(point, getMax()); }
    bool contains(AABB const& box) const
    {
        return isAtMost(getMin(), box.getMin()) && isAtMost(box.getMax(), getMax());
    }
    bool intersects(AABB const& box) const { return isAtMost((box.origin - origin).abs(), box.extent + extent); }

    /// Whether the segment from `start` to `start + travel` meets the box. It errs on the safe side: a segment that
    /// misses an edge by less than 0.1 may count as well.
    bool intersects(Point const& start, Vector const& travel) const;

    /// 0 for a point inside.
    float getDistanceTo(Point const& point) const
    {
        return point.getDistanceTo(componentMin(componentMax(point, getMin()), getMax()));
    }

    /// Measures to the infinite line through the segment, so `t` may lie outside [0, 1]. `x`, `y` and `z` receive the
    /// closest point of the box, relative to its centre.
    float getSquaredDistanceTo(LineSegment const& line, float* t = nullptr, float* x = nullptr, float* y = nullptr,
                               float* z = nullptr) const
    {
        return getSquaredLineBoxDistance((line.getOrigin() - origin).getData(), line.getExtent().getData(),
                                         extent.getData(), t, x, y, z);
    }
};

} // namespace tvk
