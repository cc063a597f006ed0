#pragma once

#include "math/tvk_point.h"

namespace tvk {

/// What `AABB` and `OBB` share: a centre, called the origin, and half extents, which must not be negative.
class TVK_API BoundingBox {
    TVK_ALLOCATED(BoundingBox)

public:
    BoundingBox() = default;
    BoundingBox(Point const& centre, Vector const& halfExtents) : origin(centre), extent(halfExtents) {}
    explicit BoundingBox(Vector const& halfExtents) : extent(halfExtents) {}

    Point const& getOrigin() const { return origin; }
    void setOrigin(Point const& centre) { origin = centre; }
    void setOrigin(float x, float y, float z) { origin.set(x, y, z); }

    Vector const& getExtent() const { return extent; }
    void setExtent(Vector const& halfExtents) { extent = halfExtents; }
    void setExtent(float x, float y, float z) { extent.set(x, y, z); }

    /// Moves every face outwards by `margin`.
    void enlarge(float margin) { extent += Vector(margin, margin, margin); }
    /// Scales the box about its centre.
    void scale(float factor) { extent *= factor; }

protected:
    /// Whether no component of `a` exceeds that of `b`.
    static bool isAtMost(Tuple const& a, Tuple const& b) { return a[0] <= b[0] && a[1] <= b[1] && a[2] <= b[2]; }

    Point origin;
    Vector extent;
};

} // namespace tvk
