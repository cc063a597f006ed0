#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {

/// Places a sphere on a rigid body.
class TVK_API RBSphereElement : public RBElement {
    TVK_ITEM(RBSphereElement, RBElement, 2037)

public:
    RBSphereElement() = default;
    RBSphereElement(RBSphereGeometry* geometry, RBMaterial* material) : RBElement(geometry, material) {}
    /// `frame` is the shape's frame in the body's coordinates.
    RBSphereElement(RBSphereGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBSphereGeometry* getSphere() const { return static_cast<RBSphereGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return SPHERE_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
