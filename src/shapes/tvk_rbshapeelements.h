// The elements that place each kind of shape on a rigid body. An element refers to its shape and material, which the
// host keeps and may share; a constructor's `frame` is the shape's frame in the body's coordinates.
#pragma once

#include "rigidbody/tvk_rbelement.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"
#include "shapes/tvk_rbheightfieldgeometry.h"
#include "shapes/tvk_rbspheregeometry.h"
#include "shapes/tvk_rbtrianglemeshgeometry.h"

namespace tvk {

// The pattern that the other elements follow: typed constructors, a typed getter, and the
// overrides for the id, the bounds and the accepted kind of shape. The element itself stores
// nothing; shape and material are handed to RBElement.
class TVK_API RBSphereElement : public RBElement {
    TVK_ITEM(RBSphereElement, RBElement, 2037)

public:
    RBSphereElement() = default;
    // The parameter type fixes the kind of shape at compile time. The pointer goes through
    // requireShape, with the name of this constructor, before RBElement receives it.
    RBSphereElement(RBSphereGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBSphereElement::RBSphereElement"), surface)
    {}
    RBSphereElement(RBSphereGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBSphereElement::RBSphereElement"), surface, frame)
    {}

    // The cast is unchecked. It is valid only while the geometry held is an RBSphereGeometry,
    // which is the condition that canHold tests.
    RBSphereGeometry* getSphere() const { return static_cast<RBSphereGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return SPHERE_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
    // Decides by capability for a shape known only as an RBGeometry, where the compiler cannot. It
    // must name the same class as the cast in getSphere.
    bool canHold(RBGeometry const& shape) const override { return shape.hasCapability(RBSphereGeometry::classID()); }
};

// Its bounds combine the turned extent of the core with the radius, so unlike those of a sphere
// they depend on the rotation of the frame.
class TVK_API RBCapsuleElement : public RBElement {
    TVK_ITEM(RBCapsuleElement, RBElement, 2050)

public:
    RBCapsuleElement() = default;
    RBCapsuleElement(RBCapsuleGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBCapsuleElement::RBCapsuleElement"), surface)
    {}
    RBCapsuleElement(RBCapsuleGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBCapsuleElement::RBCapsuleElement"), surface, frame)
    {}

    // As with the sphere, the cast relies on the test in canHold. If one is changed to another
    // class, the other has to follow.
    RBCapsuleGeometry* getCapsule() const { return static_cast<RBCapsuleGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return CAPSULE_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
    bool canHold(RBGeometry const& shape) const override { return shape.hasCapability(RBCapsuleGeometry::classID()); }
};

// Its bounds come from an oriented box made of the frame's base and origin and the corner of the
// shape, so they grow when the box is turned off the axes.
class TVK_API RBBoxElement : public RBElement {
    TVK_ITEM(RBBoxElement, RBElement, 2059)

public:
    RBBoxElement() = default;
    RBBoxElement(RBBoxGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBBoxElement::RBBoxElement"), surface)
    {}
    RBBoxElement(RBBoxGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBBoxElement::RBBoxElement"), surface, frame)
    {}

    RBBoxGeometry* getBox() const { return static_cast<RBBoxGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return BOX_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
    bool canHold(RBGeometry const& shape) const override { return shape.hasCapability(RBBoxGeometry::classID()); }
};

// Its bounds start from the oriented box of the polyhedron, not from its vertices, so their
// tightness depends on how well that box fits.
class TVK_API RBConvexPolyhedronElement : public RBElement {
    TVK_ITEM(RBConvexPolyhedronElement, RBElement, 2029)

public:
    RBConvexPolyhedronElement() = default;
    RBConvexPolyhedronElement(RBConvexPolyhedronGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBConvexPolyhedronElement::RBConvexPolyhedronElement"), surface)
    {}
    RBConvexPolyhedronElement(RBConvexPolyhedronGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBConvexPolyhedronElement::RBConvexPolyhedronElement"), surface, frame)
    {}

    // Unchecked, and therefore valid only for a shape that passes the canHold of this class.
    RBConvexPolyhedronGeometry* getPolyhedron() const
    {
        return static_cast<RBConvexPolyhedronGeometry*>(getGeometry());
    }

protected:
    // Protected here, whereas the sphere, capsule, box and height field elements have it public.
    // It cannot be called from outside through a pointer of this type.
    unsigned int getElementId() const override { return CONVEX_POLYHEDRON_ELEMENT; }
    void computeBounds(AABB& bounds, Frame const& frame) override;
    bool canHold(RBGeometry const& shape) const override
    {
        return shape.hasCapability(RBConvexPolyhedronGeometry::classID());
    }
};

/// Holds a shape that the host derives from `RBCustomTriangleMeshGeometry`.
class TVK_API RBCustomTriangleMeshElement : public RBElement {
    // Also the base of RBTriangleMeshElement, so changes to the constructors or overrides here
    // reach that class too.
    TVK_ITEM(RBCustomTriangleMeshElement, RBElement, 2063)

public:
    RBCustomTriangleMeshElement() = default;
    RBCustomTriangleMeshElement(RBCustomTriangleMeshGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBCustomTriangleMeshElement::RBCustomTriangleMeshElement"), surface)
    {}
    RBCustomTriangleMeshElement(RBCustomTriangleMeshGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBCustomTriangleMeshElement::RBCustomTriangleMeshElement"), surface, frame)
    {}

    // RBTriangleMeshElement inherits this getter. The cast holds there as well, because its shape
    // is also an RBCustomTriangleMeshGeometry.
    RBCustomTriangleMeshGeometry* getCustomTriangleMesh() const
    {
        return static_cast<RBCustomTriangleMeshGeometry*>(getGeometry());
    }

protected:
    unsigned int getElementId() const override { return CUSTOM_TRIANGLE_MESH_ELEMENT; }
    void computeBounds(AABB& bounds, Frame const& frame) override;
    // Tests for the general mesh class; RBTriangleMeshElement narrows this to its own shape class.
    bool canHold(RBGeometry const& shape) const override
    {
        return shape.hasCapability(RBCustomTriangleMeshGeometry::classID());
    }
};

// A specialised custom mesh element, usable wherever its base is expected. It replaces the id, the
// bounds and the accepted kind of shape. The bounds then come from the oriented box of the mesh,
// where the base starts from the axis-aligned one.
class TVK_API RBTriangleMeshElement : public RBCustomTriangleMeshElement {
    TVK_ITEM(RBTriangleMeshElement, RBCustomTriangleMeshElement, 2046)

public:
    RBTriangleMeshElement() = default;
    // requireShape runs twice: here on the derived pointer with the name of this class, then in
    // the base constructor with the name of that one. The cast converts the result to the
    // parameter type of the base.
    RBTriangleMeshElement(RBTriangleMeshGeometry* shape, RBMaterial* surface)
        : RBCustomTriangleMeshElement(static_cast<RBCustomTriangleMeshGeometry*>(
                                          requireShape(shape, "RBTriangleMeshElement::RBTriangleMeshElement")),
                                      surface)
    {}
    RBTriangleMeshElement(RBTriangleMeshGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBCustomTriangleMeshElement(static_cast<RBCustomTriangleMeshGeometry*>(
                                          requireShape(shape, "RBTriangleMeshElement::RBTriangleMeshElement")),
                                      surface, frame)
    {}

    // Gives the same object as getCustomTriangleMesh, under its more specific type.
    RBTriangleMeshGeometry* getTriangleMesh() const { return static_cast<RBTriangleMeshGeometry*>(getGeometry()); }

protected:
    unsigned int getElementId() const override { return TRIANGLE_MESH_ELEMENT; }
    void computeBounds(AABB& bounds, Frame const& frame) override;
    // Virtual calls made while a base constructor runs do not reach this override. During
    // construction it is the parameter type that keeps other meshes out.
    bool canHold(RBGeometry const& shape) const override
    {
        return shape.hasCapability(RBTriangleMeshGeometry::classID());
    }
};

/// Unlike its shape, this is not a kind of custom triangle mesh.
class TVK_API RBHeightFieldElement : public RBElement {
    // The geometry derives from RBCustomTriangleMeshGeometry, but the element derives directly
    // from RBElement. A search for RBCustomTriangleMeshElement therefore does not find it, and it
    // needs its own id, bounds and shape test.
    TVK_ITEM(RBHeightFieldElement, RBElement, 2033)

public:
    RBHeightFieldElement() = default;
    RBHeightFieldElement(RBHeightFieldGeometry* shape, RBMaterial* surface)
        : RBElement(requireShape(shape, "RBHeightFieldElement::RBHeightFieldElement"), surface)
    {}
    RBHeightFieldElement(RBHeightFieldGeometry* shape, RBMaterial* surface, Frame const& frame)
        : RBElement(requireShape(shape, "RBHeightFieldElement::RBHeightFieldElement"), surface, frame)
    {}

    // The static type gives access to the height queries, which the general mesh type does not
    // declare as its own.
    RBHeightFieldGeometry* getHeightField() const { return static_cast<RBHeightFieldGeometry*>(getGeometry()); }
    unsigned int getElementId() const override { return HEIGHT_FIELD_ELEMENT; }

protected:
    void computeBounds(AABB& bounds, Frame const& frame) override;
    // Accepts height fields only, although their class is also a kind of custom triangle mesh.
    bool canHold(RBGeometry const& shape) const override
    {
        return shape.hasCapability(RBHeightFieldGeometry::classID());
    }
};

} // namespace tvk
