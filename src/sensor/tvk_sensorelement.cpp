/*
 * Gives the broad phase a world-aligned box around each of the three sensor shapes, and stops the
 * program when an element joins an owner of another shape. `onInsert` makes that check once, and
 * `computeBounds` then casts the owner without looking again. Size and frame are read from the
 * sensor on each call, so nothing here can go stale, but the sensor's setters must invalidate the
 * bounds.
 */
#include "sensor/tvk_sensorelement.h"

#include "foundation/tvk_assert.h"
#include "sensor/tvk_sensorshapes.h"

namespace tvk {

namespace {

/// Stops the program, naming the calls that insert elements, when the element's owner is not a sensor of its shape.
template <class Shape>
void requireOwner(Element const* element, char const* message)
{
    if (!element->getBoundedEntity()->hasCapability(Shape::classID()))
        fatalError(message);
}

/// The owner, which `requireOwner` has checked when the element entered the engine.
template <class Shape>
Shape const* getOwner(Element const* element)
{
    return static_cast<Shape const*>(element->getBoundedEntity());
}

} // namespace

void SphereSensorElement::onInsert()
{
    requireOwner<SphereSensor>(this, "insertElement or Engine::insert: a SphereSensorElement enters an entity that is "
                                     "not a SphereSensor");
}

void LineSensorElement::onInsert()
{
    requireOwner<LineSensor>(this, "insertElement or Engine::insert: a LineSensorElement enters an entity that is not "
                                   "a LineSensor");
}

void BoxSensorElement::onInsert()
{
    requireOwner<BoxSensor>(this, "insertElement or Engine::insert: a BoxSensorElement enters an entity that is not "
                                  "a BoxSensor");
}

void SphereSensorElement::computeBounds(AABB& bounds)
{
    auto const* const sensor = getOwner<SphereSensor>(this);
    float const radius = sensor->getRadius();
    bounds = AABB(sensor->getFrame().getOrigin(), Vector(radius, radius, radius));
}

void LineSensorElement::computeBounds(AABB& bounds)
{
    auto const* const sensor = getOwner<LineSensor>(this);
    Frame const frame = sensor->getFrame();
    Vector const half = frame.getXAxis().scale(0.5f * sensor->getLength());
    // The box is centred on the segment's middle. `abs` is needed because the axis or a negative
    // length may point backwards: length -4 along x from the origin gives half (-2, 0, 0), centre
    // (-2, 0, 0) and half sizes (2, 0, 0).
    bounds = AABB(frame.getOrigin() + half, half.abs());
}

void BoxSensorElement::computeBounds(AABB& bounds)
{
    bounds = getOwner<BoxSensor>(this)->getBox().getAABB();
}

} // namespace tvk
