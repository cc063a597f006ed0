#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbboxgeometry.h"

namespace tvk {

/// Places a box on a rigid body.
class TVK_API RBBoxElement : public RBElement {
    TVK_ITEM(RBBoxElement, RBElement, 2059)

public:
    RBBoxElement() = default;
    RBBoxElement(RBBoxGeometry* geometry, RBMaterial* material) : RBElement(geometry, material) {}
    /// `frame` is the shape's frame in the body's coordinates.
    RBBoxElement(RBBoxGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBBoxGeometry* getBox() const { return static_cast<RBBoxGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return BOX_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
