#pragma once

#include "math/tvk_aabb.h"
#include "math/tvk_matrix.h"

namespace tvk {

template <class T>
class Array;
class Plane;

/// A box with axes of its own, the columns of a rotation. Its surface belongs to it: touching counts in every test.
class TVK_API OBB : public BoundingBox {
    TVK_ALLOCATED(OBB)

public:
    OBB() = default;
    OBB(Matrix const& axes, Point const& centre, Vector const& halfExtents)
        : BoundingBox(centre, halfExtents), base(axes)
    {}

    /// The box along the principal axes of at least one point, or their axis-aligned box when that is smaller.
    static OBB findOBB(Point const* points, unsigned int count);
    static OBB findOBB(Array<Point*> const& points);

    Matrix const& getBase() const { return base; }
    void setBase(Matrix const& axes) { base = axes; }

    /// The half extents of the smallest axis-aligned box around this one.
    Vector getAABBExtent() const { return base.abs().transform(extent.abs()); }
    AABB getAABB() const { return {origin, getAABBExtent()}; }

    bool contains(Point const& point) const { return isAtMost(base.transformTransposed(point - origin).abs(), extent); }
    bool contains(OBB const& box) const;

    bool intersects(OBB const& box) const;
    bool intersects(AABB const& box) const { return intersects(OBB(Matrix(), box.getOrigin(), box.getExtent())); }
    bool intersects(Plane const& plane) const;

private:
    template <class PointAt>
    static OBB fit(unsigned int count, PointAt const& pointAt);

    /// The eigenvectors of a symmetric matrix as columns; the identity when the solve fails.
    static Matrix solveEigen3(Matrix symmetric);

    Matrix base;
};

} // namespace tvk
