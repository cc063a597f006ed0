#pragma once

#include "character/tvk_bone.h"
#include "math/tvk_linesegment.h"

namespace tvk {

class CharacterRigidBody;
class ElementInteraction;

/// A capsule between the origins of two bones, which belongs to a `CharacterElement`. Its queries are in world
/// coordinates and read the bones as they stand; `GJKAdapter<CharacterGeometry>` presents it to the GJK solver.
class TVK_API CharacterGeometry {
    TVK_ALLOCATED(CharacterGeometry)

public:
    Bone* getBone1() { return bone1; }
    Bone const* getBone1() const { return bone1; }
    Bone* getBone2() { return bone2; }
    Bone const* getBone2() const { return bone2; }
    Bone* getOtherBone(Bone const* bone) const { return bone == bone1 ? bone2 : bone1; }

    float getRadius() const { return radius; }
    void setRadius(float newRadius);

    unsigned int getCollisionGroupMask() const { return collisionGroupMask; }
    /// Unlike `CharacterElement::setGeometryCollisionGroupMask`, this does not make self-collision look at the masks
    /// again.
    void setCollisionGroupMask(unsigned int mask) { collisionGroupMask = mask; }

    /// The two ends of the axis: the bones' world origins.
    Point getEnd1() const { return bone1->getAbsoluteFrame().getOrigin(); }
    Point getEnd2() const { return bone2->getAbsoluteFrame().getOrigin(); }
    /// From end 1 to end 2.
    Vector getVector() const { return getEnd2() - getEnd1(); }
    LineSegment getAxis() const { return {getEnd1(), getEnd2()}; }
    Point getClosestAxisPoint(Point const& point) const;

    /// The body that carries bone 1, and so the capsule; null when no bone at or above that is simulated.
    CharacterRigidBody* getRigidBody() const;
    /// The velocity that the animation gives the surface at a point, on top of the body's.
    Vector getVirtualVelocity(Point const& point) const { return bone1->getVirtualVelocity(point); }

    /// The farthest point along `direction`; the world's origin for a zero direction.
    Point support(Vector const& direction, Point const& hint) const;
    /// The point of the surface straight out from the axis through `point`. The two outputs may be null.
    Point getClosestPoint(Point const& point, bool* inside = nullptr, Vector* normal = nullptr, int* unused1 = nullptr,
                          int* unused2 = nullptr, ElementInteraction* interaction = nullptr) const;
    /// Writes the parameters at which the line origin + t direction crosses the surface, unsorted and of either sign,
    /// and returns their number. That is 1 only for a tangent to the cylinder.
    int findIntersections(Point const& origin, Vector const& direction, float t[2]) const;

protected:
    friend class CharacterElement;

    CharacterGeometry(Bone* firstBone, Bone* secondBone, float capsuleRadius, unsigned int mask)
        : bone1(firstBone), bone2(secondBone), radius(capsuleRadius), collisionGroupMask(mask)
    {}
    ~CharacterGeometry() = default;

private:
    Bone* bone1 = nullptr;
    Bone* bone2 = nullptr;
    float radius = 0;
    unsigned int collisionGroupMask = 0;
};

} // namespace tvk
