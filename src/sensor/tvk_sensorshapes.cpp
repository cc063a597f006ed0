#include "sensor/tvk_sensorshapes.h"

namespace tvk {

SphereSensor::SphereSensor(float radius, Frame const& frame) : Sensor(frame), radius(radius)
{
    insertElement(new SphereSensorElement);
}

void SphereSensor::setRadius(float newRadius)
{
    radius = newRadius;
    invalidateBounds();
}

LineSensor::LineSensor(float length, Frame const& frame) : Sensor(frame), length(length)
{
    insertElement(new LineSensorElement);
}

void LineSensor::setLength(float newLength)
{
    length = newLength;
    invalidateBounds();
}

BoxSensor::BoxSensor(Point const& corner, Frame const& frame) : Sensor(frame), corner(corner)
{
    insertElement(new BoxSensorElement);
}

void BoxSensor::setCorner(Point const& newCorner)
{
    corner = newCorner;
    invalidateBounds();
}

} // namespace tvk
