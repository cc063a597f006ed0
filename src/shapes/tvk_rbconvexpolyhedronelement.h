#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

/// Places a convex polyhedron on a rigid body.
class TVK_API RBConvexPolyhedronElement : public RBElement {
    TVK_ITEM(RBConvexPolyhedronElement, RBElement, 2029)

public:
    RBConvexPolyhedronElement() = default;
    RBConvexPolyhedronElement(RBConvexPolyhedronGeometry* geometry, RBMaterial* material)
        : RBElement(geometry, material)
    {}
    /// `frame` is the shape's frame in the body's coordinates.
    RBConvexPolyhedronElement(RBConvexPolyhedronGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBConvexPolyhedronGeometry* getPolyhedron() const
    {
        return static_cast<RBConvexPolyhedronGeometry*>(getGeometry());
    }
    unsigned int getElementId() const override { return CONVEX_POLYHEDRON_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
