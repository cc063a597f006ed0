/*
 * Gathers the rows that act on one body, by scanning the step's list or by asking the body's
 * active joints.
 */
#include "rigidbody/tvk_rbsolveconstraintsevent.h"

#include "rigidbody/joints/tvk_rbjoint.h"
#include "rigidbody/tvk_rbconstraint.h"

namespace tvk {

void RBSolveConstraintsEvent::getAllConstraints(RigidBody* body, Array<RBConstraint*>* rows) const
{
    for (RBConstraint* row : *constraints) {
        // A row with the body on both sides is appended once.
        if (row->getBody1() == body || row->getBody2() == body)
            rows->insert(row);
    }
}

void RBSolveConstraintsEvent::getJointConstraints(RigidBody* body, Array<RBConstraint*>* rows) const
{
    for (EntityInteraction* interaction : *body->getPersistentInteractions()) {
        // The capability test must precede the cast, since the interactions need not all be
        // joints.
        if (interaction->isActive() && interaction->hasCapability(RBJoint::classID()))
            static_cast<RBJoint*>(interaction)->collectConstraints(rows);
    }
}

} // namespace tvk
