/*
 * Keeps a set of capsules for a character, answers ray queries against them and computes the box
 * that encloses them during the coming step. Inserting a capsule, changing its mask and deleting
 * it all end in noteChangedGeometries, which tells the character that its collision candidates and
 * bounds are out of date. A deletion first withdraws the capsule's contacts, while its address is
 * still valid. An element without a character can be filled and edited in the same way, and those
 * notices are then skipped.
 */
#include "character/tvk_characterelement.h"

#include "character/tvk_character.h"
#include "character/tvk_characterrigidbody.h"
#include "core/tvk_engine.h"
#include "foundation/tvk_assert.h"
#include "rigidbody/tvk_rigidbodymodule.h"

#include <cmath>

namespace tvk {
namespace {

/// The range of the linear velocities of some bodies, with rest included, and their fastest spin.
struct MotionRange {
    void include(RigidBody const& body)
    {
        // The range is taken for each component alone, so the result need not be the velocity of
        // any one body.
        lowestVelocity = componentMin(lowestVelocity, body.getVelocity());
        highestVelocity = componentMax(highestVelocity, body.getVelocity());
        // Squares are enough for comparison; computeBounds takes a single root at the end.
        squaredSpin = max(squaredSpin, body.getAngularVelocity().getLengthSquared());
    }

    Vector lowestVelocity;
    Vector highestVelocity;
    float squaredSpin = 0;
};

} // namespace

CharacterElement::~CharacterElement()
{
    for (CharacterGeometry* capsule : geometries)
        delete capsule;
}

Character* CharacterElement::getCharacter() const
{
    // The cast is unchecked and relies on the entity being a Character, which onInsert enforces on
    // entry into an engine.
    return static_cast<Character*>(getBoundedEntity());
}

void CharacterElement::onInsert()
{
    if (!getBoundedEntity()->hasCapability(Character::classID()))
        fatalError("insertElement or Engine::insert: a CharacterElement enters an entity that is not a Character");
}

void CharacterElement::insertGeometry(Bone* bone1, Bone* bone2, float radius, unsigned int mask)
{
    TVK_ASSERT(bone1 && bone2);
    geometries.insert(new CharacterGeometry(bone1, bone2, radius, mask));
    noteChangedGeometries();
}

void CharacterElement::removeGeometry(Bone const* boneA, Bone const* boneB)
{
    if (unsigned int const index = findGeometry(boneA, boneB); index != notFound)
        deleteGeometry(index);
}

void CharacterElement::removeBoneGeometries(Bone const* bone)
{
    // The index stays put after a deletion, because the last capsule has moved into the gap. With
    // four capsules, deleting number 1 brings number 3 there, and it must be tested too.
    for (unsigned int index = 0; index < geometries.getCardinality();) {
        if (geometries[index]->bone1 == bone || geometries[index]->bone2 == bone)
            deleteGeometry(index);
        else
            ++index;
    }
}

void CharacterElement::setGeometryCollisionGroupMask(Bone* boneA, Bone* boneB, unsigned int mask)
{
    if (unsigned int const index = findGeometry(boneA, boneB); index != notFound) {
        geometries[index]->setCollisionGroupMask(mask);
        noteChangedGeometries();
    }
}

unsigned int CharacterElement::getGeometryCollisionGroupMask(Bone* boneA, Bone* boneB) const
{
    unsigned int const index = findGeometry(boneA, boneB);
    return index != notFound ? geometries[index]->getCollisionGroupMask() : 0;
}

unsigned int CharacterElement::findGeometry(Bone const* boneA, Bone const* boneB) const
{
    for (unsigned int index = 0; index < geometries.getCardinality(); ++index) {
        CharacterGeometry const& capsule = *geometries[index];
        if ((capsule.bone1 == boneA && capsule.bone2 == boneB) || (capsule.bone1 == boneB && capsule.bone2 == boneA))
            return index;
    }
    return notFound;
}

void CharacterElement::deleteGeometry(unsigned int index)
{
    // This has to come before the delete, since contact rows are recognized by the capsule's
    // address.
    if (Character* const character = getCharacter())
        character->withdrawContactsOf(this, geometries[index]);
    delete geometries.removeElement(index);
    noteChangedGeometries();
}

void CharacterElement::noteChangedGeometries()
{
    if (Character* const character = getCharacter()) {
        // The candidates depend on both the order of the capsules and their masks, so a removal or
        // a new mask spoils them as much as an insertion does.
        character->candidatesValid = false;
        character->invalidateBounds();
    }
}

bool CharacterElement::raycast(Point const& origin, Direction const& direction, CharacterGeometry** geometry,
                               float* distance, Point* point, Direction* normal) const
{
    CharacterGeometry* nearest = nullptr;
    float leastDistance = FLT_MAX;
    for (CharacterGeometry* capsule : geometries) {
        float t[2];
        int const count = capsule->findIntersections(origin, direction, t);
        if (count == 0)
            continue;
        // The two intersections may come in either order. For 5 and 2 the entry is 2; for -1 and 3
        // it is -1, which means that the ray starts inside, and the test below passes the capsule
        // over.
        float const entry = count == 2 ? min(t[1], t[0]) : t[0];
        if (entry > 0 && entry < leastDistance) {
            nearest = capsule;
            leastDistance = entry;
        }
    }
    if (!nearest)
        return false;

    Point const hit = origin + direction * leastDistance;
    if (geometry)
        *geometry = nearest;
    if (distance)
        *distance = leastDistance;
    if (point)
        *point = hit;
    if (normal)
        normal->set(hit - nearest->getClosestAxisPoint(hit));
    return true;
}

void CharacterElement::computeBounds(AABB& bounds)
{
    // Without capsules the box shrinks to a single point, so the extreme starting corners below
    // never reach the result.
    if (geometries.isEmpty()) {
        Bone const* const root = getCharacter()->getRootBone();
        bounds = AABB(root ? root->getAbsoluteFrame().getOrigin() : Point(), Vector());
        return;
    }

    Point lowest(FLT_MAX, FLT_MAX, FLT_MAX);
    Point highest(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    float greatestRadius = 0;
    MotionRange motion;
    for (CharacterGeometry const* capsule : geometries) {
        for (Point const& end : {capsule->getEnd1(), capsule->getEnd2()}) {
            lowest = componentMin(lowest, end);
            highest = componentMax(highest, end);
        }
        greatestRadius = max(greatestRadius, capsule->getRadius());
        if (RigidBody const* const body = capsule->getRigidBody())
            motion.include(*body);
    }

    float const dt = getEngine()->getTimeStep();
    auto const* const module = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
    // A turn moves no point by more than its arc, and the margin for that stops at the figure's own size.
    float const reach = 0.5f * lowest.getDistanceTo(highest) + greatestRadius;
    // With a reach of 1 and a step of 0.02, a spin of 5 gives a margin of 0.1, while a spin of 100
    // would give 2 and is cut to 1.
    float const turnMargin = min(reach * std::sqrt(motion.squaredSpin) * dt, reach);

    // Because rest is in the range, the corners can only move outwards. Velocities along x between
    // 2 and 3 leave the lower corner where it is and push the upper one by 3 times the step, so
    // the present pose stays covered.
    bounds = AABB::fromCorners(lowest + motion.lowestVelocity * dt, highest + motion.highestVelocity * dt);
    bounds.enlarge(greatestRadius + turnMargin + (module ? module->getCollisionEpsilon() : 0));
}

} // namespace tvk
