/*
 * Keeps the contact rows between a rigid body's shape and a character's capsules. A step first
 * gives back the rows of the last one; a derived detector then tests the capsules that can touch
 * and submits contacts, which become new rows or update those of the same step. The rows are
 * listed here and also inserted in the module, so both have to let go of them together.
 */
#include "character/tvk_characterrbcollisiondetector.h"

#include "character/tvk_charactercontacts.h"
#include "core/tvk_engine.h"
#include "detectors/tvk_samecontact.h"

namespace tvk {

void CharacterRBCollisionDetector::onInsert()
{
    // The getters cast element 1 to the shape and element 2 to the character without a check, so
    // the order is settled before they are used.
    if (getElement1()->hasCapability(CharacterElement::classID()))
        swapElements();
    stepCounter = 0;
    module = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
}

void CharacterRBCollisionDetector::onDeactivate()
{
    if (flushesOnDeactivation()) {
        clear();
        contacts.flush();
    }
}

void CharacterRBCollisionDetector::onInteract(float /*dt*/)
{
    // Unsigned arithmetic lets the counter wrap, where a signed overflow would be undefined:
    // 2147483647 is followed by -2147483648.
    stepCounter = static_cast<int>(static_cast<unsigned int>(stepCounter) + 1);
    recycleRows(module, contacts);
}

void CharacterRBCollisionDetector::clear()
{
    withdrawRows(module, contacts);
}

bool CharacterRBCollisionDetector::canTouch(CharacterGeometry* capsule) const
{
    RigidBody const* const carrier = capsule->getRigidBody();
    return module && carrier && carrier != getRigidBody();
}

Vector CharacterRBCollisionDetector::getRelativeVelocity(CharacterGeometry* capsule) const
{
    return getRigidBody()->getVelocity() - capsule->getRigidBody()->getVelocity();
}

float CharacterRBCollisionDetector::getApproach(CharacterGeometry* capsule, float distance, Vector const& normal,
                                                float dt) const
{
    // The normal points from the shape to the capsule, so a positive product means closing: 3
    // units per second over a step of 0.02 gives 0.06.
    return distance <= getCollisionEpsilon() ? 0.0f : max(0.0f, getRelativeVelocity(capsule).dot(normal) * dt);
}

void CharacterRBCollisionDetector::insertContactConstraint(Point const& point, Direction const& normal, float error,
                                                           int hashCode, int geometryData, CharacterGeometry* capsule)
{
    // A hash code of 0 skips the search, so such contacts are not compared with one another and
    // each gets its own row.
    RBContactConstraint* row = hashCode != 0 ? findRow(point, normal, hashCode) : nullptr;
    if (!row)
        row = createRow(hashCode);
    else if (row->getDetectorHashCode() != hashCode)
        return;

    // Body 2 is set here rather than in createRow, because a row that is updated may pass to a
    // capsule on another body.
    row->setBody2(capsule->getRigidBody());
    row->setContact(point, normal, error, geometryData, reinterpret_cast<std::intptr_t>(capsule));
    row->setRelativeSurfaceVelocity(-capsule->getVirtualVelocity(point));
}

/// The first row that has the hash code, or that stands for the same contact.
RBContactConstraint* CharacterRBCollisionDetector::findRow(Point const& point, Direction const& normal,
                                                           int hashCode) const
{
    float const epsilon = getCollisionEpsilon();
    for (RBContactConstraint* row : contacts) {
        if (row->getDetectorHashCode() == hashCode || isSameContact(*row, point, normal, epsilon))
            return row;
    }
    return nullptr;
}

RBContactConstraint* CharacterRBCollisionDetector::createRow(int hashCode)
{
    RBContactConstraint* const row = module->createContactConstraint();
    row->reset();
    module->applyMaterials(row, getRBElement()->getMaterial(), getSurfaceMaterial(getCharacterElement()));
    row->setBody1(getRigidBody());
    row->setElement1(getRBElement());
    row->setElement2(nullptr);
    row->setExtraGeometryData1(0);
    row->setExtraGeometryData2(0);
    row->setDetectorHashCode(hashCode);
    row->setDetectorCounter(stepCounter);

    contacts.insert(row);
    // The module holds the row before it has a body 2 or a contact; insertContactConstraint
    // supplies both right after this returns.
    module->insertConstraint(row);
    return row;
}

} // namespace tvk
