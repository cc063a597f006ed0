#include "shapecast/tvk_shapecastelement.h"

#include "foundation/tvk_assert.h"

#include <algorithm>
#include <cmath>

namespace tvk {

namespace {

/// The box around `start` and its whole way, `length` along `direction`.
AABB sweep(AABB const& start, Direction const& direction, float length)
{
    Vector const halfTravel = direction.scale(0.5f * std::min(length, FLT_MAX));
    AABB swept(start.getOrigin() + halfTravel, start.getExtent() + halfTravel.abs());

    // A long way swallows the start's coordinates in both sums; a few roundings' worth of margin gets them back.
    if (!swept.contains(start)) {
        constexpr float roundings = 4.0f * FLT_EPSILON;
        swept.setExtent(swept.getExtent() * (1.0f + roundings) + Vector(swept.getOrigin()).abs() * roundings);
    }
    return swept;
}

} // namespace

float ShapeCastElement::requireSize(float size, char const* message)
{
    if (!(size >= 0.0f && std::isfinite(size)))
        fatalError(message);
    return size;
}

Point const& ShapeCastElement::requireSize(Point const& halfSizes, char const* message)
{
    for (int axis = 0; axis < 3; ++axis)
        requireSize(halfSizes[axis], message);
    return halfSizes;
}

Frame const& ShapeCastElement::requireFinite(Frame const& frame, char const* message)
{
    if (!frame.isFinite())
        fatalError(message);
    return frame;
}

void ShapeCastElement::onInsert()
{
    if (!getBoundedEntity()->hasCapability(ShapeCast::classID()))
        fatalError("insertElement or Engine::insert: a ShapeCastElement enters an entity that is not a ShapeCast");
}

Direction ShapeCastElement::getNormalAtGlobalPoint(Point const& point) const
{
    Frame const frame = getGlobalFrame();
    return frame.transformToParent(getNormalAtLocalPoint(frame.transformToLocal(point)));
}

void ShapeCastElement::computeBounds(AABB& bounds)
{
    computeBounds(bounds, getGlobalFrame());
    bounds = sweep(bounds, getShapeCast()->getDirection(), getShapeCast()->getMaximumLength());
}

AABB ShapeCastElement::getBoundsFor(AABB const& target)
{
    ShapeCast const* const cast = getShapeCast();
    AABB start;
    computeBounds(start, getGlobalFrame());

    // With c and e the centre and half extent of the start box, and t and f those of the target, the start box moved
    // by s along the unit direction d meets the target only while c + s d - t lies in the box of half extent e + f,
    // and so within |e + f| of zero. Then s is at most |t - c| + |e + f|: no more of the sweep can reach the target.
    float const reach =
        start.getOrigin().getDistanceTo(target.getOrigin()) + (start.getExtent() + target.getExtent()).getLength();

    // The stored box is made afresh for either of two reasons. It is stale when the cast has moved since the last
    // refit. It is too long when the sweep runs on past the reach, and endless by default: an endless box is of no use
    // in a target's frame, where rounding would lose the frame's origin, and with it the start.
    bool const isStale = cast->areBoundsInvalid();
    bool const endsWithinReach = cast->getMaximumLength() <= reach;
    if (!isStale && endsWithinReach)
        return getBounds();
    return sweep(start, cast->getDirection(), std::min(cast->getMaximumLength(), reach));
}

float ShapeCastElement::noteContact(ShapeCastInteraction* interaction, float length, Point const& point,
                                    Vector const& normal, std::intptr_t remoteData, int extraRemoteData,
                                    int localData) const
{
    auto* const cast = static_cast<ShapeCast*>(getBoundedEntity());
    return cast->noteContact(interaction, length, point, normal, remoteData, extraRemoteData, localData);
}

} // namespace tvk
