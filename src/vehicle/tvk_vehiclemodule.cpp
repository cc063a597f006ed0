/*
 * Registers the pairs of wheel and ground elements, makes materials and parts by class ID, and
 * solves each active vehicle in beforeInteract. One table serves both onInsert and onRemove, so
 * the pairs that are registered are the ones unregistered later.
 */
#include "vehicle/tvk_vehiclemodule.h"

#include "core/tvk_engine.h"
#include "vehicle/tvk_vbrushwheelmaterial.h"
#include "vehicle/tvk_vdifferential.h"
#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vgearbox.h"
#include "vehicle/tvk_vmotor.h"
#include "vehicle/tvk_vwheel.h"
#include "vehicle/tvk_vwheelrbinteraction.h"

namespace tvk {
namespace {

// Both kinds of triangle mesh use an interaction class of their own; the other ground shapes share
// one.
constexpr InteractionPair groundPairs[] = {
    InteractionPair::of<VWheelRBInteraction>(WHEEL_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<VWheelRBInteraction>(WHEEL_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<VWheelRBInteraction>(WHEEL_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<VWheelRBInteraction>(WHEEL_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<VWheelRBInteraction>(WHEEL_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<VWheelRBCustomTriangleMeshInteraction>(WHEEL_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<VWheelRBCustomTriangleMeshInteraction>(WHEEL_ELEMENT, TRIANGLE_MESH_ELEMENT),
};

} // namespace

Item* VehicleModule::createInstanceOf(unsigned int classId)
{
    return createOneOf<VWheelMaterial, VBrushWheelMaterial>(classId);
}

VComponent* VehicleModule::createComponent(unsigned int classId)
{
    switch (classId) {
    case VWheel::classId():
        return new VWheel;
    case VAxle::classId():
        return new VAxle;
    case VMotor::classId():
        return new VMotor;
    case VGearbox::classId():
        // The constructor without arguments is protected, and open here because VGearbox makes
        // this module a friend.
        return new VGearbox;
    case VDifferential::classId():
        return new VDifferential;
    default:
        return nullptr;
    }
}

void VehicleModule::onInsert()
{
    registerPairs(groundPairs);
}

void VehicleModule::onRemove()
{
    unregisterPairs(groundPairs);
}

void VehicleModule::beforeInteract(float dt)
{
    for (SetWalk walk(*getEngine()->getActiveEntities()); Entity* const entity = walk.next();) {
        // Other entities are active too, and the cast below is valid only for a vehicle.
        if (!entity->hasCapability(Vehicle::classID()))
            continue;

        // The wheels must hold up a chassis that gravity has already pulled on. The rigid-body solver integrates the
        // accelerations later, so their effect is only lent for the solve.
        auto* const vehicle = static_cast<Vehicle*>(entity);
        // An acceleration of -10 and a dt of 0.02 lend a velocity of -0.2. Both gains are stored,
        // so that exactly what was lent is taken back even if the solve changes the accelerations.
        Vector const linearGain = vehicle->getAcceleration() * dt;
        Vector const angularGain = vehicle->getAngularAcceleration() * dt;
        vehicle->addVelocity(linearGain, true);
        vehicle->addAngularVelocity(angularGain, true);
        vehicle->solve(dt);
        // Subtracting the gain, instead of restoring the old velocity, keeps whatever change the
        // solve made to the chassis.
        vehicle->addVelocity(-linearGain, true);
        vehicle->addAngularVelocity(-angularGain, true);
    }
}

} // namespace tvk
