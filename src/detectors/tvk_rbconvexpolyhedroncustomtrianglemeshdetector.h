#pragma once

#include "detectors/tvk_rbcustomtrianglemeshcollisiondetector.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// A convex polyhedron against triangles. A triangle that is apart gives its closest point; one that overlaps pushes
/// the polyhedron along its normal, back from the side on which it sticks out less.
class TVK_API RBConvexPolyhedronCustomTriangleMeshDetector : public RBCustomTriangleMeshCollisionDetector {
    TVK_ITEM(RBConvexPolyhedronCustomTriangleMeshDetector, RBCustomTriangleMeshCollisionDetector, 2064)

protected:
    void onInteract(float dt) override;
    void onInsert() override;

private:
    void reportOverlap(RBCachedTriangle const& triangle, RBConvexPolyhedronGeometry const& polyhedron);

    /// The vertex at which the last query ended, and the next one starts.
    RBConvexPolyhedronGeometry::Support supportHint;
};

/// The range of `axis` . x over the shape.
TVK_API void projectTriangleOntoAxis(Vector const& axis, Triangle const& triangle, float& low, float& high);
TVK_API void projectOBBOntoAxis(Vector const& axis, OBB const& box, float& low, float& high);
/// Whether a triangle and a box, given in the same frame, overlap or touch.
TVK_API bool triangleOBBOverlap(Triangle const& triangle, OBB const& box);

} // namespace tvk
