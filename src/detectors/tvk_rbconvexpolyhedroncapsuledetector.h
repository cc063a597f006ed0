#pragma once

#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// A convex polyhedron, which becomes element 1, against a capsule. While the capsule's axis is clear of the
/// polyhedron, it touches with its ends and along the polyhedron's edges; once the axis is inside, both ends of the
/// part inside are pushed out by one face.
class TVK_API RBConvexPolyhedronCapsuleDetector : public RBMultipleContactCollisionDetector {
    TVK_ITEM(RBConvexPolyhedronCapsuleDetector, RBMultipleContactCollisionDetector, 2051)

protected:
    void onInsert() override;
    void onInteract(float dt) override { onInteract__(dt); }
    void onInteract__(float dt);

private:
    /// The frames are the shapes' world frames, and `separation` leads from the polyhedron to the axis.
    void handleClearAxis(Frame const& frame1, Frame const& frame2, Direction const& separation, float dt);
    void handleEnteringAxis(Frame const& frame1, Frame const& frame2);

    /// The vertex that the last query ended with, from which the next one starts.
    RBConvexPolyhedronGeometry::Support hint;
};

} // namespace tvk
