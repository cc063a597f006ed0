#pragma once

#include "shapes/tvk_rbtriangle.h"

namespace tvk {

/// The part of a triangle that lies near a convex shape, as `GJKSolver` reads it. Far corners of a triangle that is
/// much larger than the shape would cost the query its precision.
class TVK_API TrianglePolyhedron {
    TVK_ALLOCATED(TrianglePolyhedron)

public:
    /// Clips a large triangle to the cube about `centre`. A small one, or one that misses the cube, stays whole.
    TrianglePolyhedron(RBTriangle const& triangle, Point const& centre, float halfSize);

    /// Some corner, to start a query from.
    Point getPoint() const { return pointCount > 0 ? polygon[0] : triangle.getTriangle().getOrigin(); }

    /// The corner farthest along `direction`. The hint is not used.
    Point support(Vector const& direction, Point const& /*hint*/ = Point()) const
    {
        if (pointCount == 0) {
            Triangle const& whole = triangle.getTriangle();
            float const gain1 = direction.dot(whole.getEdge0());
            float const gain2 = direction.dot(whole.getEdge1());
            return whole.getVertex(gain1 <= 0.0f && gain2 <= 0.0f ? 0 : gain1 < gain2 ? 2 : 1);
        }

        int farthest = 0;
        float greatestReach = -FLT_MAX;
        for (int index = 0; index < pointCount; ++index) {
            if (float const reach = direction.dot(polygon[index]); reach >= greatestReach) {
                farthest = index;
                greatestReach = reach;
            }
        }
        return polygon[farthest];
    }

private:
    /// Each of the cube's six faces adds at most one corner.
    static constexpr int maxPoints = 9;

    void clipToFace(int axis, float outward, float position);

    RBTriangle triangle;
    Point polygon[maxPoints];
    /// 0 when the shape is the whole triangle.
    int pointCount = 0;
};

} // namespace tvk
