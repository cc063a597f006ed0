/*
 * Guards what a collision element is made of and computes the box that encloses it during a step.
 * Shape and material may be missing while the element is outside an engine. `onInsert` demands
 * both on entry and the setters refuse null from then on, so code that runs inside an engine can
 * read them without a test.
 */
#include "rigidbody/tvk_rbelement.h"

#include "core/tvk_engine.h"
#include "foundation/tvk_assert.h"
#include "math/tvk_aabb.h"
#include "rigidbody/tvk_rbgeometry.h"
#include "rigidbody/tvk_rigidbodymodule.h"

#include <cstdio>

namespace tvk {

// Hands the shape back so that the check can stand inside an expression, such as a constructor's
// initialiser. `call` names the caller in the message.
RBGeometry* RBElement::requireShape(RBGeometry* shape, char const* call)
{
    if (!shape) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "%s: the geometry is null (the default constructor makes an element that is given one later)",
                      call);
        fatalError(message);
    }
    return shape;
}

namespace {

// Kept apart from `setGeometry` because the message needs the class names of both objects.
// `snprintf` cuts a text that exceeds the buffer and still terminates it.
[[noreturn]] void refuseShape(RBElement const* element, RBGeometry const* shape)
{
    char message[160];
    std::snprintf(message, sizeof(message), "%s::setGeometry: the geometry is an %s, a shape of another kind",
                  element->getClassName(), shape->getClassName());
    fatalError(message);
}

} // namespace

void RBElement::setGeometry(RBGeometry* newGeometry)
{
    if (!newGeometry && isInsertedIntoEngine())
        fatalError("RBElement::setGeometry: the geometry is null, and the element is in an engine");
    // Null skips this test, as there is no shape to compare. The old geometry stays in place until
    // both tests have passed.
    if (newGeometry && !canHold(*newGeometry))
        refuseShape(this, newGeometry);
    geometry = newGeometry;
}

void RBElement::setMaterial(RBMaterial* newMaterial)
{
    if (!newMaterial && isInsertedIntoEngine())
        fatalError("RBElement::setMaterial: the material is null, and the element is in an engine");
    material = newMaterial;
}

/// Runs when the element enters an engine, through `insertElement` on a body in one or `Engine::insert` of its body:
/// from then on the bounds, the detectors and the contact rows read both the shape and the material.
void RBElement::onInsert()
{
    // `computeBounds` relies on this: it asks the element for its rigid body and uses the result
    // untested.
    if (!getBoundedEntity()->hasCapability(RigidBody::classID()))
        fatalError("insertElement or Engine::insert: an RBElement enters an entity that is not a RigidBody");
    if (!geometry)
        fatalError("insertElement or Engine::insert: an RBElement without a geometry enters an engine");
    if (!material)
        fatalError("insertElement or Engine::insert: an RBElement without a material enters an engine");
}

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

    // Half of the way that the shape's origin covers in a step. Moving the centre by it and
    // growing the extent by its size encloses both start and end. At speed 10 and a time step of
    // 0.02 it is 0.1, so a box from -0.5 to 0.5 becomes -0.5 to 0.7.
    Vector const halfSweep = body->getGlobalPointVelocity(frame.getOrigin()) * body->getEngine()->getTimeStep() * 0.5f;
    bounds.setOrigin(bounds.getOrigin() + halfSweep);
    // The absolute value lets motion in a negative direction widen the box too.
    bounds.setExtent(bounds.getExtent() + halfSweep.abs());
    RigidBodyModule const* const module = body->getRigidBodyModule();
    // The margin is added after the sweep; a body without a module gets the default one.
    bounds.enlarge(module ? module->getCollisionEpsilon() : RigidBodyModule::defaultCollisionEpsilon);
}

} // namespace tvk
