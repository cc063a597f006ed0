/*
 * Registers which interaction class handles each sensor and rigid-body shape while the module is
 * in an engine, and makes sensors and their elements by class ID.
 */
#include "sensor/tvk_sensormodule.h"

#include "sensor/tvk_sensorpairs.h"
#include "sensor/tvk_sensorshapes.h"

namespace tvk {

namespace {

// Each row names the rigid-body type first, while `SensorInteraction` wants the sensor as element
// 1 and swaps if needed. The sphere and line classes use only the general geometry interface, so
// one class serves four rows. The box classes cast to one concrete geometry, so a row with the
// wrong type would make that cast invalid.
constexpr InteractionPair pairs[] = {
    InteractionPair::of<SphereSensorRBInteraction>(BOX_ELEMENT, SPHERE_SENSOR_ELEMENT),
    InteractionPair::of<SphereSensorRBInteraction>(SPHERE_ELEMENT, SPHERE_SENSOR_ELEMENT),
    InteractionPair::of<SphereSensorRBInteraction>(CAPSULE_ELEMENT, SPHERE_SENSOR_ELEMENT),
    InteractionPair::of<SphereSensorRBInteraction>(CONVEX_POLYHEDRON_ELEMENT, SPHERE_SENSOR_ELEMENT),

    InteractionPair::of<BoxSensorRBSphereInteraction>(SPHERE_ELEMENT, BOX_SENSOR_ELEMENT),
    InteractionPair::of<BoxSensorRBBoxInteraction>(BOX_ELEMENT, BOX_SENSOR_ELEMENT),
    InteractionPair::of<BoxSensorRBCapsuleInteraction>(CAPSULE_ELEMENT, BOX_SENSOR_ELEMENT),
    InteractionPair::of<BoxSensorRBConvexPolyhedronInteraction>(CONVEX_POLYHEDRON_ELEMENT, BOX_SENSOR_ELEMENT),

    InteractionPair::of<LineSensorRBInteraction>(BOX_ELEMENT, LINE_SENSOR_ELEMENT),
    InteractionPair::of<LineSensorRBInteraction>(SPHERE_ELEMENT, LINE_SENSOR_ELEMENT),
    InteractionPair::of<LineSensorRBInteraction>(CAPSULE_ELEMENT, LINE_SENSOR_ELEMENT),
    InteractionPair::of<LineSensorRBInteraction>(CONVEX_POLYHEDRON_ELEMENT, LINE_SENSOR_ELEMENT),
};

} // namespace

Item* SensorModule::createInstanceOf(unsigned int classId)
{
    return createOneOf<SphereSensor, SphereSensorElement, LineSensor, LineSensorElement, BoxSensor, BoxSensorElement>(
        classId);
}

void SensorModule::onInsert()
{
    registerPairs(pairs);
}

void SensorModule::onRemove()
{
    // Must name the same table as `onInsert`.
    unregisterPairs(pairs);
}

} // namespace tvk
