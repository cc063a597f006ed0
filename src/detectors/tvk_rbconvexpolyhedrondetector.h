#pragma once

#include "detectors/tvk_rbcachingdetector.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// A convex polyhedron, which becomes element 1, against another or against a box. `G` is the geometry of element 2
/// and `S` the type of its supports. The library instantiates it for the two classes below.
///
/// While the shapes are apart, their closest points add one contact a step to a manifold of at most four. When they
/// overlap, contacts come from where the edges of each cross the faces of the other; so a shape that lies wholly inside
/// the other is not pushed out.
template <class G, class S>
class TVK_API RBConvexPolyhedronDetectorBase : public RBCachingDetector {
protected:
    void onInsert() override;
    void onInteract(float dt) override;
    /// The narrow phase, which belongs between the base's `onInteract` and `finish`.
    void onInteract__(float dt);

private:
    /// The frames are the world frames of the two shapes.
    void handlePenetration(Frame const& frame1, Frame const& frame2);

    /// The supports that the last query ended with, from which the next one starts.
    RBConvexPolyhedronGeometry::Support hint1;
    S hint2;
};

class TVK_API RBConvexPolyhedronDetector
    : public RBConvexPolyhedronDetectorBase<RBConvexPolyhedronGeometry, RBConvexPolyhedronGeometry::Support> {
    TVK_ITEM(RBConvexPolyhedronDetector, RBCachingDetector, 2028)
};

class TVK_API RBConvexPolyhedronBoxDetector : public RBConvexPolyhedronDetectorBase<RBBoxGeometry, Point> {
    TVK_ITEM(RBConvexPolyhedronBoxDetector, RBCachingDetector, 2074)
};

} // namespace tvk
