/// Spheres, capsules and boxes cast against triangle meshes, the host's own included.
#pragma once

#include "detectors/tvk_rbtrianglemanager.h"
#include "shapecast/tvk_shapecastinteraction.h"
#include "shapecast/tvk_shapecastshapes.h"

namespace tvk {

/// One GJK ray cast for each triangle near the sweep. The library instantiates it for the classes below.
template <class CastElement>
class TVK_API ConvexShapeCastRBCustomTriangleMeshInteraction : public ShapeCastInteraction {
protected:
    void onInsert() override;
    void onRemove() override;
    bool forceCast(float length) override;

private:
    RBTriangleManager<float> triangles;
};

class TVK_API SphereShapeCastRBCustomTriangleMeshInteraction
    : public ConvexShapeCastRBCustomTriangleMeshInteraction<SphereShapeCastElement> {
    TVK_ITEM(SphereShapeCastRBCustomTriangleMeshInteraction, ShapeCastInteraction, 11024)
};

class TVK_API CapsuleShapeCastRBCustomTriangleMeshInteraction
    : public ConvexShapeCastRBCustomTriangleMeshInteraction<CapsuleShapeCastElement> {
    TVK_ITEM(CapsuleShapeCastRBCustomTriangleMeshInteraction, ShapeCastInteraction, 11034)
};

class TVK_API BoxShapeCastRBCustomTriangleMeshInteraction
    : public ConvexShapeCastRBCustomTriangleMeshInteraction<BoxShapeCastElement> {
    TVK_ITEM(BoxShapeCastRBCustomTriangleMeshInteraction, ShapeCastInteraction, 11044)
};

} // namespace tvk
