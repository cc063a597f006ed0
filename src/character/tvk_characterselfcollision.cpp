// How the capsules of one character collide with each other.
#include "character/tvk_character.h"

#include "character/tvk_charactercontacts.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {
namespace {

/// Ends each capsule's run of partners in the candidate list.
constexpr int endOfRun = -1;

// Capsules with a common bone meet at its joint, where a contact would work against the joint
// itself. One match among the four pairings of ends rules the pair out.
bool shareBone(CharacterGeometry const* a, CharacterGeometry const* b)
{
    return a->getBone1() == b->getBone1() || a->getBone1() == b->getBone2() || a->getBone2() == b->getBone1() ||
           a->getBone2() == b->getBone2();
}

bool haveDistinctBodies(CharacterGeometry* a, CharacterGeometry* b)
{
    RigidBody const* const bodyA = a->getRigidBody();
    RigidBody const* const bodyB = b->getRigidBody();
    return bodyA && bodyB && bodyA != bodyB;
}

/// Lists, for each capsule in turn, the later ones that it can collide with.
void listCandidates(Array<CharacterGeometry*> const& capsules, Array<int>& candidates)
{
    candidates.clear();
    // Three capsules that may all collide give 1, 2, -1, 2, -1, -1: each pair once, and a
    // terminator even for a capsule without partners, since the reader counts terminators to know
    // whose run it is in.
    for (unsigned int first = 0; first < capsules.getCardinality(); ++first) {
        for (unsigned int second = first + 1; second < capsules.getCardinality(); ++second) {
            CharacterGeometry* const a = capsules[first];
            CharacterGeometry* const b = capsules[second];
            if ((a->getCollisionGroupMask() & b->getCollisionGroupMask()) != 0 && !shareBone(a, b) &&
                haveDistinctBodies(a, b))
                candidates.insert(static_cast<int>(second));
        }
        candidates.insert(endOfRun);
    }
}

} // namespace

void Character::resolveInternalCollisions()
{
    if (!rigidBodyModule)
        return;
    recycleRows(rigidBodyModule, internalContacts);

    static Scratch<Array<CharacterGeometry*>> capsules;
    static Scratch<Array<AABB>> boxes;
    ScopedClear const clearCapsules(capsules);
    ScopedClear const clearBoxes(boxes);

    // The candidate list holds positions in this array, so a change to the elements or the order
    // of their capsules must reset `candidatesValid`.
    for (Element* part : *getElements()) {
        if (CharacterElement const* const holder = asCharacterElement(part))
            capsules.insert(holder->getGeometries());
    }
    // Each box takes half the margin, so a pair's boxes cover all of it: with an epsilon of 0.02
    // both grow by 0.01, and capsules 0.015 apart still reach the exact test.
    float const margin = rigidBodyModule->getCollisionEpsilon() / 2;
    for (CharacterGeometry const* capsule : capsules)
        boxes.insert(getBoxAround(capsule->getAxis(), capsule->getRadius() + margin));

    if (!candidatesValid) {
        listCandidates(capsules, candidates);
        candidatesValid = true;
    }

    unsigned int first = 0;
    for (int const candidate : candidates) {
        auto const second = static_cast<unsigned int>(candidate);
        // The terminator has to be ruled out before `second` serves as an index, because -1
        // becomes a huge unsigned value. Bodies are compared again because the list outlives the
        // step in which it was built.
        if (candidate == endOfRun)
            ++first;
        else if (boxes[first].intersects(boxes[second]) && haveDistinctBodies(capsules[first], capsules[second]))
            checkCollision(capsules[first], capsules[second]);
    }

    for (RBContactConstraint* row : internalContacts)
        rigidBodyModule->insertConstraint(row);
}

void Character::checkCollision(CharacterGeometry* capsule1, CharacterGeometry* capsule2)
{
    float const epsilon = rigidBodyModule->getCollisionEpsilon();
    // The error is zero at half the margin: with an epsilon of 0.02, a gap of 0.015 gives 0.005,
    // and capsules that just touch give -0.01.
    if (CapsuleGap const gap(capsule1, capsule2); gap.isWithin(epsilon))
        insertContactConstraint(capsule1, capsule2, gap.point, gap.normal, gap.separation - epsilon / 2);
}

void Character::insertContactConstraint(CharacterGeometry* capsule1, CharacterGeometry* capsule2, Point const& point,
                                        Direction const& normal, float error)
{
    RBContactConstraint* const row = createCapsuleRow(rigidBodyModule, capsule1, capsule2, point, normal, error);
    // Both capsules belong to this character, so its one surface material sets the row's friction
    // and restitution.
    RBMaterial const* const surface = getSurfaceMaterial();
    row->setStaticFriction(surface->getNominalStaticFriction());
    row->setDynamicFriction(surface->getNominalDynamicFriction());
    row->setRestitution(surface->getNominalRestitution());
    internalContacts.insert(row);
}

} // namespace tvk
