/*
 * Holds one contact row from the pair's insertion to its removal, and offers it only after a test
 * has filled it. `contactReported` carries that state: `onInteract` in the base clears it,
 * `insertContactConstraint` sets it and `collectConstraints` reads it.
 */
#include "detectors/tvk_rbsinglecontactcollisiondetector.h"

namespace tvk {

void RBSingleContactCollisionDetector::onInsert()
{
    RBCollisionDetector::onInsert();
    rigidBodyModule->prepareContactConstraint(&contact, getRBElement1(), getRBElement2());
    contactReported = false;
}

void RBSingleContactCollisionDetector::onRemove()
{
    rigidBodyModule->removeConstraint(&contact);
    contact.reset();
    contactReported = false;
}

void RBSingleContactCollisionDetector::insertContactConstraint(Point const& point, Direction const& normal, float error,
                                                               std::intptr_t geometryData1, std::intptr_t geometryData2)
{
    contact.setContact(point, normal, error, geometryData1, geometryData2);
    rigidBodyModule->insertConstraint(&contact);
    contactReported = true;
}

void RBSingleContactCollisionDetector::collectConstraints(Array<RBConstraint*>* rows)
{
    // The row keeps its old contents when the flag is cleared, so without this test a past contact
    // would be collected again.
    if (contactReported)
        rows->insert(&contact);
}

} // namespace tvk
