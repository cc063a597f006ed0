/*
 * Decides which items a motion event depends on; without a source it depends on none.
 */
#include "rigidbody/tvk_rbmotionevent.h"

#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

bool RBMotionEvent::dependsOn(Item const* item) const
{
    return source && (item == source || item == source->getRigidBodyModule());
}

} // namespace tvk
