/*
 * Casts a sphere, capsule or box against a character, one capsule at a time, keeping the reach
 * down to the nearest hit so far.
 */
#include "shapecast/tvk_charactercastpairs.h"

#include "character/tvk_characterelement.h"
#include "gjk/tvk_gjk.h"

namespace tvk {

template <class CastElement>
bool ConvexShapeCastCharacterInteraction<CastElement>::forceCast(float length)
{
    using Solver = GJKSolver<GJKAdapter<CastElement>, GJKAdapter<CharacterGeometry>>;
    auto const* const shape = static_cast<CastElement const*>(getShapeCastElement());
    auto const* const character = static_cast<CharacterElement const*>(getNonShapeCastElement());
    Frame const shapeFrame = shape->getGlobalFrame();
    // The capsules' ends are already in world coordinates, so their frame is the identity.
    Frame const world;
    Vector const direction = getShapeCast()->getDirection();

    float bound = length;
    bool hasHit = false;
    for (CharacterGeometry const* capsule : *character->getGeometries()) {
        // `|=` does not short-circuit, so a hit does not end the search: a later capsule may be
        // nearer. After a hit at 4 in a cast of length 10, the next capsule is tried only up to 4.
        hasHit |= Solver::castShape(this, shapeFrame, world, shape, capsule, Point(), capsule->getEnd1(),
                                    gjkCastIterationLimit, direction, bound, reinterpret_cast<std::intptr_t>(capsule),
                                    &bound);
    }
    return hasHit;
}

template class ConvexShapeCastCharacterInteraction<SphereShapeCastElement>;
template class ConvexShapeCastCharacterInteraction<CapsuleShapeCastElement>;
template class ConvexShapeCastCharacterInteraction<BoxShapeCastElement>;

} // namespace tvk
