#include "sensor/tvk_sensorelement.h"

#include "sensor/tvk_sensorshapes.h"

namespace tvk {

namespace {

template <class Shape>
Shape const* getOwner(Element const* element)
{
    TVK_ASSERT(element->getBoundedEntity()->hasCapability(Shape::classID()));
    return static_cast<Shape const*>(element->getBoundedEntity());
}

} // namespace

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
    bounds = AABB(frame.getOrigin() + half, half.abs());
}

void BoxSensorElement::computeBounds(AABB& bounds)
{
    bounds = getOwner<BoxSensor>(this)->getBox().getAABB();
}

} // namespace tvk
