#pragma once

#include "detectors/tvk_rbcustomtrianglemeshcollisiondetector.h"

namespace tvk {

/// A box against triangles. A triangle that is apart gives its closest point; one that overlaps gives the points in
/// which the two features along the axis of least penetration clip each other.
class TVK_API RBBoxCustomTriangleMeshDetector : public RBCustomTriangleMeshCollisionDetector {
    TVK_ITEM(RBBoxCustomTriangleMeshDetector, RBCustomTriangleMeshCollisionDetector, 2069)

protected:
    void onInteract(float dt) override;
    void onInsert() override;

    /// An axis that separates a triangle in the box's frame from the box, or else the axis of least penetration:
    /// 1 to 3 are the box's axes, 4 the triangle's normal, and 5 + 3 j + i is box axis i crossed with the edge opposite
    /// vertex j. The code is negative when the triangle lies on the axis's negative side.
    int findSeparatingAxis(RBTriangle const& triangle, Vector const& halfExtents);

private:
    void reportOverlap(RBCachedTriangle const& triangle, Vector const& halfExtents);
};

/// Keeps the part of a convex polygon in which `inward` . (x - `onPlane`) is not negative. It gains at most one point.
TVK_API void clipPolygonToPlane(Point const* onPlane, Vector const* inward, Point* polygon, int* count);
/// The same for a segment, whose ends may be exchanged. Returns true when NOTHING is left.
TVK_API bool clipSegmentToPlane(Point const* onPlane, Vector const* inward, Point* a, Point* b);
/// The point of the edge from `a0` to `a1` that is closest to the line through `b0` and `b1`; `a0` if they are
/// parallel.
TVK_API void edgeEdgeClosestPoints(Point* out, Point const* a0, Point const* a1, Point const* b0, Point const* b1);

} // namespace tvk
