/// Spheres, capsules and boxes cast against the convex shapes of rigid bodies.
#pragma once

#include "shapecast/tvk_shapecastinteraction.h"
#include "shapecast/tvk_shapecastshapes.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {

/// One GJK ray cast, and so at most one hit. The library instantiates it for the classes below.
template <class CastElement, class Geometry>
class TVK_API ConvexShapeCastRBInteraction : public ShapeCastInteraction {
protected:
    // One cast covers the whole target because the target is convex;
    // ConvexShapeCastRBCustomTriangleMeshInteraction has to repeat the cast for each triangle
    // instead. This header only declares the method, so a class with a new pair of arguments links
    // only once the library instantiates the template for that pair too.
    bool forceCast(float length) override;
};

class TVK_API SphereShapeCastRBSphereInteraction
    : public ConvexShapeCastRBInteraction<SphereShapeCastElement, RBSphereGeometry> {
    // The parent named here is ShapeCastInteraction, not the template in between, which has no
    // TVK_ITEM of its own.
    TVK_ITEM(SphereShapeCastRBSphereInteraction, ShapeCastInteraction, 11020)
};

// Not interchangeable with CapsuleShapeCastRBSphereInteraction: the first argument is the shape
// that sweeps, the second the body's shape that it may meet.
class TVK_API SphereShapeCastRBCapsuleInteraction
    : public ConvexShapeCastRBInteraction<SphereShapeCastElement, RBCapsuleGeometry> {
    TVK_ITEM(SphereShapeCastRBCapsuleInteraction, ShapeCastInteraction, 11021)
};

class TVK_API SphereShapeCastRBBoxInteraction
    : public ConvexShapeCastRBInteraction<SphereShapeCastElement, RBBoxGeometry> {
    TVK_ITEM(SphereShapeCastRBBoxInteraction, ShapeCastInteraction, 11022)
};

class TVK_API SphereShapeCastRBConvexPolyhedronInteraction
    : public ConvexShapeCastRBInteraction<SphereShapeCastElement, RBConvexPolyhedronGeometry> {
    // The next number, 11024, belongs to SphereShapeCastRBCustomTriangleMeshInteraction, as 11034
    // and 11044 do to the mesh pairs of the capsule and the box, so a further pair needs another.
    TVK_ITEM(SphereShapeCastRBConvexPolyhedronInteraction, ShapeCastInteraction, 11023)
};

class TVK_API CapsuleShapeCastRBSphereInteraction
    : public ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBSphereGeometry> {
    TVK_ITEM(CapsuleShapeCastRBSphereInteraction, ShapeCastInteraction, 11030)
};

class TVK_API CapsuleShapeCastRBCapsuleInteraction
    : public ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBCapsuleGeometry> {
    TVK_ITEM(CapsuleShapeCastRBCapsuleInteraction, ShapeCastInteraction, 11031)
};

class TVK_API CapsuleShapeCastRBBoxInteraction
    : public ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBBoxGeometry> {
    TVK_ITEM(CapsuleShapeCastRBBoxInteraction, ShapeCastInteraction, 11032)
};

class TVK_API CapsuleShapeCastRBConvexPolyhedronInteraction
    : public ConvexShapeCastRBInteraction<CapsuleShapeCastElement, RBConvexPolyhedronGeometry> {
    TVK_ITEM(CapsuleShapeCastRBConvexPolyhedronInteraction, ShapeCastInteraction, 11033)
};

// Like its neighbours it adds only an item number to the template. A change to how the cast works
// belongs in the template's forceCast, and reaches all twelve pairs.
class TVK_API BoxShapeCastRBSphereInteraction
    : public ConvexShapeCastRBInteraction<BoxShapeCastElement, RBSphereGeometry> {
    TVK_ITEM(BoxShapeCastRBSphereInteraction, ShapeCastInteraction, 11040)
};

class TVK_API BoxShapeCastRBCapsuleInteraction
    : public ConvexShapeCastRBInteraction<BoxShapeCastElement, RBCapsuleGeometry> {
    TVK_ITEM(BoxShapeCastRBCapsuleInteraction, ShapeCastInteraction, 11041)
};

class TVK_API BoxShapeCastRBBoxInteraction : public ConvexShapeCastRBInteraction<BoxShapeCastElement, RBBoxGeometry> {
    TVK_ITEM(BoxShapeCastRBBoxInteraction, ShapeCastInteraction, 11042)
};

class TVK_API BoxShapeCastRBConvexPolyhedronInteraction
    : public ConvexShapeCastRBInteraction<BoxShapeCastElement, RBConvexPolyhedronGeometry> {
    TVK_ITEM(BoxShapeCastRBConvexPolyhedronInteraction, ShapeCastInteraction, 11043)
};

} // namespace tvk
