#include "rigidbody/tvk_rbsolveconstraintsevent.h"

#include "rigidbody/tvk_rbconstraint.h"

namespace tvk {

void RBSolveConstraintsEvent::getAllConstraints(RigidBody* body, Array<RBConstraint*>* rows) const
{
    for (RBConstraint* row : *constraints) {
        if (row->getBody1() == body || row->getBody2() == body)
            rows->insert(row);
    }
}

} // namespace tvk
