#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbheightfieldgeometry.h"

namespace tvk {

/// Places a height field on a rigid body. Unlike its shape, it is not a kind of custom triangle mesh.
class TVK_API RBHeightFieldElement : public RBElement {
    TVK_ITEM(RBHeightFieldElement, RBElement, 2033)

public:
    RBHeightFieldElement() = default;
    RBHeightFieldElement(RBHeightFieldGeometry* geometry, RBMaterial* material) : RBElement(geometry, material) {}
    RBHeightFieldElement(RBHeightFieldGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBHeightFieldGeometry* getHeightField() const { return static_cast<RBHeightFieldGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return HEIGHT_FIELD_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
