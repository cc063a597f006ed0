/*
 * Joins a mesh geometry to a material and an optional frame, and hands the geometry back under its
 * own type for the bounds to use.
 */
#pragma once

#include "shapes/tvk_rbcustomtrianglemeshelement.h"
#include "shapes/tvk_rbtrianglemeshgeometry.h"

namespace tvk {

/// Places a triangle mesh on a rigid body.
class TVK_API RBTriangleMeshElement : public RBCustomTriangleMeshElement {
    TVK_ITEM(RBTriangleMeshElement, RBCustomTriangleMeshElement, 2046)

public:
    RBTriangleMeshElement() = default;
    RBTriangleMeshElement(RBTriangleMeshGeometry* geometry, RBMaterial* material)
        : RBCustomTriangleMeshElement(geometry, material)
    {}
    RBTriangleMeshElement(RBTriangleMeshGeometry* geometry, RBMaterial* material, Frame const& frame)
        : RBCustomTriangleMeshElement(geometry, material, frame)
    {}

    // The cast is unchecked and relies on the geometry being of this type, as the constructors
    // demand.
    RBTriangleMeshGeometry* getTriangleMesh() const { return static_cast<RBTriangleMeshGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return TRIANGLE_MESH_ELEMENT; }

protected:
    // Needs a geometry, because the mesh's box is read without a null test.
    void computeBounds(AABB& bounds, Frame const& frame) override;
};

} // namespace tvk
