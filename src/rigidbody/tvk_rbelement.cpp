#include "rigidbody/tvk_rbelement.h"

#include "core/tvk_engine.h"
#include "math/tvk_aabb.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

void RBElement::setLocalGeometryFrame(Frame const& frame)
{
    localGeometryFrame = frame;
    changeVersion();
}

void RBElement::computeBounds(AABB& bounds)
{
    RigidBody const* body = getRigidBody();
    Frame const frame = getGlobalGeometryFrame();
    computeBounds(bounds, frame);

    Vector const halfSweep = body->getGlobalPointVelocity(frame.getOrigin()) * body->getEngine()->getTimeStep() * 0.5f;
    bounds.setOrigin(bounds.getOrigin() + halfSweep);
    bounds.setExtent(bounds.getExtent() + halfSweep.abs());
    RigidBodyModule const* const module = body->getRigidBodyModule();
    bounds.enlarge(module ? module->getCollisionEpsilon() : RigidBodyModule::defaultCollisionEpsilon);
}

} // namespace tvk
