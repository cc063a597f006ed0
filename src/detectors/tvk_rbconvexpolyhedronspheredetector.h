#pragma once

#include "detectors/tvk_rbsinglecontactcollisiondetector.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// A convex polyhedron, which becomes element 1, against a sphere. A centre that has got inside leaves by the nearest
/// face.
class TVK_API RBConvexPolyhedronSphereDetector : public RBSingleContactCollisionDetector {
    TVK_ITEM(RBConvexPolyhedronSphereDetector, RBSingleContactCollisionDetector, 2031)

protected:
    void onInsert() override;
    void onInteract(float dt) override { onInteract__(dt); }
    void onInteract__(float dt);

private:
    /// The vertex that the last query ended with, from which the next one starts.
    RBConvexPolyhedronGeometry::Support hint;
};

} // namespace tvk
