/// Spheres, capsules and boxes cast against characters.
#pragma once

#include "shapecast/tvk_shapecastinteraction.h"
#include "shapecast/tvk_shapecastshapes.h"

namespace tvk {

/// One GJK ray cast for each capsule of the character. The library instantiates it for the classes below.
template <class CastElement>
class TVK_API ConvexShapeCastCharacterInteraction : public ShapeCastInteraction {
protected:
    bool forceCast(float length) override;
};

class TVK_API SphereShapeCastCharacterInteraction : public ConvexShapeCastCharacterInteraction<SphereShapeCastElement> {
    TVK_ITEM(SphereShapeCastCharacterInteraction, ShapeCastInteraction, 11025)
};

class TVK_API CapsuleShapeCastCharacterInteraction
    : public ConvexShapeCastCharacterInteraction<CapsuleShapeCastElement> {
    TVK_ITEM(CapsuleShapeCastCharacterInteraction, ShapeCastInteraction, 11035)
};

class TVK_API BoxShapeCastCharacterInteraction : public ConvexShapeCastCharacterInteraction<BoxShapeCastElement> {
    TVK_ITEM(BoxShapeCastCharacterInteraction, ShapeCastInteraction, 11045)
};

} // namespace tvk
