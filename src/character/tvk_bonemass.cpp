// The mass, centre and inertia of a bone's body.
#include "character/tvk_bone.h"

#include "character/tvk_character.h"
#include "character/tvk_characterrigidbody.h"

namespace tvk {
namespace {

float getSphereVolume(float radius)
{
    return 4 * pi * radius * radius * radius / 3;
}

/// A solid sphere's moments about the three axes, per unit mass: its own 2/5 r^2, and the parallel-axis term.
Vector getSphereInertia(Vector const& center, float radius)
{
    float const own = 0.4f * radius * radius;
    Vector const squares = center.multiplyComponentWise(center);
    return {own + squares[1] + squares[2], own + squares[0] + squares[2], own + squares[0] + squares[1]};
}

} // namespace

void Bone::setMass(float newMass)
{
    mass = newMass;
    for (Bone* bone = this; bone; bone = bone->parent) {
        bone->invalidateCenterOfMass();
        if (bone->type == SIMULATED) {
            bone->updateCenterOfMass();
            return;
        }
    }
}

void Bone::invalidateMassOfCarriers()
{
    invalidateCenterOfMass();
    if (Bone* const carrier = parent ? parent->getParentSimulatedBone() : nullptr)
        carrier->invalidateCenterOfMass();
}

/// Calls `visit(center, radius, volume)` for each sphere that the bone's own mass is spread over, with the centre in
/// `reference`. Returns their whole volume.
template <class Visit>
float Bone::forEachMassSphere(Frame const& reference, Visit const& visit) const
{
    float totalVolume = 0;
    auto const add = [&](Point const& center, float radius) {
        float const volume = getSphereVolume(radius);
        visit(Vector(reference.transformToLocal(center)), radius, volume);
        totalVolume += volume;
    };
    for (Bone const* child : children) {
        Point const midpoint = child->frame.getOrigin().scale(0.5f);
        add(midpoint, midpoint.getMagnitude());
    }
    for (RBElementInfo const* record : rbElements)
        add(record->frame.getOrigin(), record->radius);
    return totalVolume;
}

void Bone::computeCenterOfMass(Frame const& reference, Vector& moment, float& totalMass) const
{
    Vector weighted;
    float const totalVolume =
        forEachMassSphere(reference, [&](Vector const& center, float, float volume) { weighted += center * volume; });
    moment += (totalVolume > 0 ? weighted / totalVolume : Vector(reference.transformToLocal(Point()))) * mass;
    totalMass += mass;

    for (Bone const* child : children) {
        if (child->type == ANIMATED)
            child->computeCenterOfMass(child->frame.transformToLocal(reference), moment, totalMass);
    }
}

void Bone::computeInertia(Frame const& reference, Vector& inertia) const
{
    Vector weighted;
    float const totalVolume = forEachMassSphere(reference, [&](Vector const& center, float radius, float volume) {
        weighted += getSphereInertia(center, radius) * volume;
    });
    if (totalVolume > 0)
        inertia += weighted / totalVolume * mass;

    for (Bone const* child : children) {
        if (child->type == ANIMATED)
            child->computeInertia(child->frame.transformToLocal(reference), inertia);
    }
}

void Bone::updateCenterOfMass()
{
    for (Bone* child : children)
        child->updateCenterOfMass();
    if (centerOfMassValid)
        return;

    Vector moment;
    float totalMass = 0;
    computeCenterOfMass(Frame(), moment, totalMass);
    if (type == SIMULATED && totalMass < FLT_EPSILON)
        totalMass = 1;
    centerOfMass = totalMass > 0 ? moment / totalMass : Vector();
    centerOfMassValid = true;

    if (rigidBody)
        fitBody(totalMass);
    if (type == SIMULATED && character)
        character->jointPropertiesValid = false;
}

/// Puts the body at the centre of mass, and gives it the mass, the inertia and the velocity that go with that.
void Bone::fitBody(float totalMass)
{
    Vector inertia;
    computeInertia(Frame(Point(centerOfMass)), inertia);
    bool const hasInertia = inertia[0] > FLT_EPSILON && inertia[1] > FLT_EPSILON && inertia[2] > FLT_EPSILON;

    rigidBody->setFrame(toWorld(toBodyFrame(frame)));
    if (totalMass > FLT_EPSILON)
        rigidBody->setMass(totalMass);
    rigidBody->setInertiaTensor(hasInertia ? InertiaTensor(inertia[0], inertia[1], inertia[2])
                                           : InertiaTensor(1, 1, 1));

    bool const isCharacterRoot = character && character->getRootBone() == this;
    Vector const ownVelocity = isCharacterRoot ? rigidBody->getVelocity() : Vector();
    rigidBody->setVelocity(ownVelocity + getInheritedVelocity(rigidBody->getOrigin()), /*activate*/ true);
    virtualAngularVelocity = virtualVelocity = Vector();
}

/// The velocity that a world point of the bone has from its own last animation and from its ancestors.
Vector Bone::getInheritedVelocity(Point const& point) const
{
    Vector velocity = getOwnVirtualVelocity(point);
    if (parent)
        velocity += parent->getVirtualVelocity(point);
    if (RigidBody const* const parentBody = getParentBody())
        velocity += parentBody->getGlobalPointVelocity(point);
    return velocity;
}

} // namespace tvk
