#include "detectors/tvk_rbcollisiondetector.h"

#include "core/tvk_engine.h"

namespace tvk {

void RBCollisionDetector::onInsert()
{
    TVK_ASSERT(getEngine());
    rigidBodyModule = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
}

} // namespace tvk
