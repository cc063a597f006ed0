/*
 * Pairs a shape that yields triangles on demand with a material and an optional frame, reports a
 * fixed element id for that pairing and takes its bounds from the shape.
 */
#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

namespace tvk {

/// Places a shape that the host derives from `RBCustomTriangleMeshGeometry` on a rigid body.
class TVK_API RBCustomTriangleMeshElement : public RBElement {
    TVK_ITEM(RBCustomTriangleMeshElement, RBElement, 2063)

public:
    RBCustomTriangleMeshElement() = default;
    RBCustomTriangleMeshElement(RBCustomTriangleMeshGeometry* geometry, RBMaterial* material)
        : RBElement(geometry, material)
    {}
    RBCustomTriangleMeshElement(RBCustomTriangleMeshGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBElement(geometry, material, frame)
    {}

    RBCustomTriangleMeshGeometry* getCustomTriangleMesh() const
    {
        // The cast is unchecked. It holds because both constructors that take a geometry accept
        // this type alone, so a geometry of another type must never be put in its place.
        return static_cast<RBCustomTriangleMeshGeometry*>(getGeometry());
    }
    unsigned int getElementId() const override { return CUSTOM_TRIANGLE_MESH_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
