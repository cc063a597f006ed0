/*
 * Answers shape queries about a capsule from the current world origins of its two bones. Nothing
 * about the pose is cached here, so a result holds only until a bone moves. The point queries
 * start from the nearest point of the axis, while the line query is handed to a rigid-body capsule
 * in a local frame.
 */
#include "character/tvk_charactergeometry.h"

#include "character/tvk_character.h"
#include "shapes/tvk_rbcapsulegeometry.h"

#include <cmath>

namespace tvk {

void CharacterGeometry::setRadius(float newRadius)
{
    radius = newRadius;
    if (Character* const character = bone1->getCharacter())
        character->invalidateBounds();
}

CharacterRigidBody* CharacterGeometry::getRigidBody() const
{
    // An unsimulated bone 1 has no body of its own, so the search goes up to the nearest simulated
    // bone.
    Bone const* const carrier = bone1->getParentSimulatedBone();
    return carrier ? carrier->getRigidBody() : nullptr;
}

Point CharacterGeometry::support(Vector const& direction, Point const& /*hint*/) const
{
    float const length = direction.getLength();
    if (length == 0)
        return {};
    // A direction square to the axis picks end 2. Dividing by the length allows any scale: with
    // radius 0.5, (0, 3, 0) adds (0, 0.5, 0).
    return (direction.dot(getVector()) >= 0 ? getEnd2() : getEnd1()) + direction * (radius / length);
}

Point CharacterGeometry::getClosestAxisPoint(Point const& point) const
{
    LineSegment const axis = getAxis();
    float along = 0;
    axis.getSquaredDistanceTo(point, &along);
    return axis.getPointAt(along);
}

Point CharacterGeometry::getClosestPoint(Point const& point, bool* inside, Vector* normal, int*, int*,
                                         ElementInteraction*) const
{
    Point const onAxis = getClosestAxisPoint(point);
    Vector const outward = point - onAxis;
    float const distance = outward.getLength();
    // A point on the axis has no outward direction, so any perpendicular serves.
    Vector const unit = distance > 0 ? outward / distance : Vector(Direction(getVector()).getPerpendicular());

    if (inside)
        *inside = distance < radius;
    if (normal)
        *normal = unit;
    return onAxis + unit * radius;
}

int CharacterGeometry::findIntersections(Point const& origin, Vector const& direction, float t[2]) const
{
    // In this frame the capsule is a rigid-body capsule along the x axis.
    Vector const halfAxis = getVector() * 0.5f;
    float const halfLength = halfAxis.getLength();
    Frame const frame(Matrix::createONBase(halfAxis), getEnd1() + halfAxis);
    Point const start = frame.transformToLocal(origin);
    Vector const travel = frame.transformToLocal(direction);

    int const count = RBCapsuleGeometry(Vector(halfLength, 0, 0), radius).findIntersections(start, travel, t);
    // A single hit beyond the cylinder's part of the axis only touches a cap, and counts as a
    // miss.
    bool const grazesAnEnd = count == 1 && std::fabs(start.getX() + travel.getX() * t[0]) > halfLength;
    return grazesAnEnd ? 0 : count;
}

} // namespace tvk
