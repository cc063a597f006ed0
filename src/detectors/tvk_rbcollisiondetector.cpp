#include "detectors/tvk_rbcollisiondetector.h"

#include "core/tvk_engine.h"
#include "detectors/tvk_rbcontactmanager.h"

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

void RBCollisionDetector::submitContacts(RBContactManager const& contacts)
{
    for (unsigned int index = 0; index < contacts.getContactCount(); ++index) {
        RBContactConstraint* const row = contacts.getContact(index);
        row->setElement1(getRBElement1());
        row->setElement2(getRBElement2());
        rigidBodyModule->insertConstraint(row);
    }
}

} // namespace tvk
