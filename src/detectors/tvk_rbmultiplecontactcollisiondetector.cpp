/*
 * Contact rows are kept in a list and stamped with the step that last used them. A step first
 * destroys the rows with an outdated stamp and advances the counter; the contacts then reported
 * either take over a row with their hash code or get a new one. Whatever bears the current stamp
 * is what the solver's collection receives.
 */
#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"

#include "detectors/tvk_samecontact.h"

#include <climits>

namespace tvk {

void RBMultipleContactCollisionDetector::onInsert()
{
    RBCollisionDetector::onInsert();
    stepCounter = 0;
    contactReported = false;
}

void RBMultipleContactCollisionDetector::onDeactivate()
{
    if (flushesOnDeactivation())
        clear();
}

void RBMultipleContactCollisionDetector::onInteract(float /*dt*/)
{
    // This runs before the counter moves on, so a row outlives its last use by one step. A row
    // stamped 7 is kept at the start of step 8, where its hash code can still claim it; if nothing
    // does, it is destroyed at the start of step 9.
    for (List<RBContactConstraint>::Iterator rows(contacts); rows.hasNext();) {
        RBContactConstraint* const row = rows.next();
        if (!isCurrent(row))
            rigidBodyModule->destroyContactConstraint(contacts.remove(row));
    }
    // The count wraps to 1, because 0 is the stamp of a new row.
    stepCounter = stepCounter == INT_MAX ? 1 : stepCounter + 1;
    contactReported = false;
}

RBContactConstraint* RBMultipleContactCollisionDetector::insertContactConstraint(Point const& point,
                                                                                 Direction const& normal, float error,
                                                                                 int hashCode,
                                                                                 std::intptr_t geometryData1,
                                                                                 std::intptr_t geometryData2)
{
    RBContactConstraint* row = hashCode != 0 ? findRow(point, normal, hashCode) : nullptr;
    // The magnitude is read before the row is changed, so it is still the one left from the row's
    // earlier use.
    if (!row || row->getMagnitude() > 0.0f)
        contactReported = true;
    if (!row)
        row = createRow(hashCode);
    else if (row->getDetectorHashCode() != hashCode)
        return row;

    row->setContact(point, normal, error, geometryData1, geometryData2);
    // A hash code reported twice in one step overwrites the contact but must not insert the row
    // into the module twice.
    if (!isCurrent(row)) {
        row->setDetectorCounter(stepCounter);
        rigidBodyModule->insertConstraint(row);
    }
    return row;
}

/// The first row that has the hash code, or that stands for the same contact in this step.
RBContactConstraint* RBMultipleContactCollisionDetector::findRow(Point const& point, Direction const& normal,
                                                                 int hashCode) const
{
    float const epsilon = getCollisionEpsilon();
    for (RBContactConstraint* row : contacts) {
        // This match also accepts a row from the step before, which is how a contact keeps its
        // row. The test by position takes rows of this step only, since older ones hold outdated
        // points.
        if (row->getDetectorHashCode() == hashCode)
            return row;
        if (isCurrent(row) && isSameContact(*row, point, normal, epsilon))
            return row;
    }
    return nullptr;
}

RBContactConstraint* RBMultipleContactCollisionDetector::createRow(int hashCode)
{
    RBContactConstraint* const row = rigidBodyModule->createContactConstraint(getRBElement1(), getRBElement2());
    // For as long as the shapes touch, all their contacts have the coefficients of the first.
    if (RBContactConstraint const* first = contacts.getHead()) {
        row->setStaticFriction(first->getStaticFriction());
        row->setDynamicFriction(first->getDynamicFriction());
        row->setRestitution(first->getRestitution());
    }
    row->setDetectorHashCode(hashCode);
    return contacts.insert(row);
}

void RBMultipleContactCollisionDetector::clear()
{
    // Rows may still be inserted in the module here, so each is taken out of it before it is
    // destroyed.
    while (RBContactConstraint* row = contacts.getHead()) {
        rigidBodyModule->removeConstraint(row);
        rigidBodyModule->destroyContactConstraint(contacts.remove(row));
    }
}

void RBMultipleContactCollisionDetector::collectConstraints(Array<RBConstraint*>* rows)
{
    for (RBContactConstraint* row : contacts) {
        // Rows kept from the step before but not found again are still in the list and must not
        // reach the solver.
        if (isCurrent(row))
            rows->insert(row);
    }
}

} // namespace tvk
