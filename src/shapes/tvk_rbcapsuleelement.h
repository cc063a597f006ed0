#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbcapsulegeometry.h"

namespace tvk {

/// Places a capsule on a rigid body.
class TVK_API RBCapsuleElement : public RBElement {
    TVK_ITEM(RBCapsuleElement, RBElement, 2050)

public:
    RBCapsuleElement() = default;
    RBCapsuleElement(RBCapsuleGeometry* geometry, RBMaterial* material) : RBElement(geometry, material) {}
    /// `frame` is the shape's frame in the body's coordinates.
    RBCapsuleElement(RBCapsuleGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBCapsuleGeometry* getCapsule() const { return static_cast<RBCapsuleGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return CAPSULE_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
