/// The sphere and the capsule against triangles. Both find one contact for each triangle from the closest point of
/// their core, and keep their persistent contacts under that core as they roll.
#pragma once

#include "detectors/tvk_rbcustomtrianglemeshcollisiondetector.h"

namespace tvk {

class RBHeightFieldGeometry;

class TVK_API RBSphereCustomTriangleMeshDetector : public RBCustomTriangleMeshCollisionDetector {
    TVK_ITEM(RBSphereCustomTriangleMeshDetector, RBCustomTriangleMeshCollisionDetector, 2047)

protected:
    void onInteract(float dt) override;
    void onInsert() override;
};

class TVK_API RBCapsuleCustomTriangleMeshDetector : public RBCustomTriangleMeshCollisionDetector {
    TVK_ITEM(RBCapsuleCustomTriangleMeshDetector, RBCustomTriangleMeshCollisionDetector, 2057)

protected:
    void onInteract(float dt) override;
    void onInsert() override;

private:
    struct CoreEnds;

    void testTriangle(Triangle const& triangle, LineSegment const& core, float radius,
                      RBHeightFieldGeometry const* field, bool isEndInside, float dt);
    bool isOverFace(Triangle const& triangle, CoreEnds const& ends, float* s, float* t) const;
    void reportEnds(Triangle const& triangle, CoreEnds const& ends, float radius, float const* s, float const* t);
    int findCrossingSide(LineSegment const& core);
    int findSideCameFrom(CoreEnds const& ends, float dt);
    bool reportCrossing(Triangle const& triangle, CoreEnds const& core, float radius, int side);
    void reportCorePoint(Triangle const& triangle, Point const& pointOnCoreInMesh, float radius, float s, float t);
};

} // namespace tvk
