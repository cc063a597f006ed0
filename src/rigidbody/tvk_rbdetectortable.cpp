// Which collision detector serves which pair of shapes. This unit reaches up to the detectors.
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

void RigidBodyModule::registerDetectors() {}

void RigidBodyModule::unregisterDetectors() {}

} // namespace tvk
