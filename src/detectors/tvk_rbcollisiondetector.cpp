/*
 * Gives pair tests their link to the rigid body module and tells them when bodies, elements or
 * shapes have changed since they last looked. onInsert must run before submitContacts, which uses
 * the module found there.
 */
#include "detectors/tvk_rbcollisiondetector.h"

#include "core/tvk_engine.h"
#include "detectors/tvk_rbcontactmanager.h"
#include "math/tvk_linesegment.h"
#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {

void RBCollisionDetector::onInsert()
{
    TVK_ASSERT(getEngine());
    rigidBodyModule = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
}

unsigned int RBCollisionDetector::getPlacementVersion() const
{
    return getRigidBody1()->getVersion() + getRigidBody2()->getVersion() + getElement1()->getVersion() +
           getElement2()->getVersion();
}

bool RBCollisionDetector::ShapeStamps::refresh(int which, RBGeometry const* current)
{
    // The pointer catches a swapped geometry, the version one altered in place. Both are stored
    // afterwards, so a change is told once; current must not be null.
    bool const differs = shapes[which] != current || versions[which] != current->getVersion();
    shapes[which] = current;
    versions[which] = current->getVersion();
    return differs;
}

bool RBCollisionDetector::noticeChangedShapes()
{
    // Both stamps are refreshed before the results are joined: a short-circuited second call would
    // report its change a step late.
    bool const changed1 = shapeStamps.refresh(0, getRBElement1()->getGeometry());
    bool const changed2 = shapeStamps.refresh(1, getRBElement2()->getGeometry());
    return changed1 || changed2;
}

void RBCollisionDetector::submitContacts(RBContactManager const& contacts)
{
    for (unsigned int index = 0; index < contacts.getContactCount(); ++index) {
        RBContactConstraint* const row = contacts.getContact(index);
        row->setElement1(getRBElement1());
        row->setElement2(getRBElement2());
        rigidBodyModule->insertConstraint(row);
    }
}

void RBCollisionDetector::lineUpContacts(RBContactManager const& contacts, LineSegment const& core) const
{
    contacts.lineUp(core, getCollisionEpsilon());
}

} // namespace tvk
