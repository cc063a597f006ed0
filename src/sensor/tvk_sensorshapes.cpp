#include "sensor/tvk_sensorshapes.h"

#include "foundation/tvk_assert.h"
#include "math/tvk_requirefinite.h"

#include <cmath>

namespace tvk {

namespace {

// Each stops the program with `message` when the host's value is of no use; `message` names the call and argument. A
// size of 0 makes a sensor that tests one point, and a line of negative length runs back along the frame's x axis.
void requireSize(float size, char const* message)
{
    if (!(size >= 0.0f && std::isfinite(size)))
        fatalError(message);
}

void requireSize(Point const& corner, char const* message)
{
    for (int axis = 0; axis < 3; ++axis)
        requireSize(corner[axis], message);
}

} // namespace

SphereSensor::SphereSensor(float radius, Frame const& frame) : Sensor(frame), radius(radius)
{
    requireFinite(frame, "SphereSensor::SphereSensor: the frame is not finite");
    requireSize(radius, "SphereSensor::SphereSensor: the radius must be zero or positive, and finite");
    insertElement(new SphereSensorElement);
}

void SphereSensor::setRadius(float newRadius)
{
    requireSize(newRadius, "SphereSensor::setRadius: the radius must be zero or positive, and finite");
    radius = newRadius;
    invalidateBounds();
}

LineSensor::LineSensor(float length, Frame const& frame) : Sensor(frame), length(length)
{
    requireFinite(frame, "LineSensor::LineSensor: the frame is not finite");
    requireFinite(length, "LineSensor::LineSensor: the length is not finite");
    insertElement(new LineSensorElement);
}

void LineSensor::setLength(float newLength)
{
    requireFinite(newLength, "LineSensor::setLength: the length is not finite");
    length = newLength;
    invalidateBounds();
}

BoxSensor::BoxSensor(Point const& corner, Frame const& frame) : Sensor(frame), corner(corner)
{
    requireFinite(frame, "BoxSensor::BoxSensor: the frame is not finite");
    requireSize(corner, "BoxSensor::BoxSensor: the half sizes must be zero or positive, and finite");
    insertElement(new BoxSensorElement);
}

void BoxSensor::setCorner(Point const& newCorner)
{
    requireSize(newCorner, "BoxSensor::setCorner: the half sizes must be zero or positive, and finite");
    corner = newCorner;
    invalidateBounds();
}

} // namespace tvk
