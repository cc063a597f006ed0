#include "vehicle/tvk_vwheelrbinteraction.h"

#include "core/tvk_engine.h"
#include "rigidbody/tvk_rigidbodymodule.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"
#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vwheel.h"

namespace tvk {

void VWheelRBInteraction::onInsert()
{
    if (getElement2()->hasCapability(VWheelElement::classID()))
        swapElements();
    forgetHit();
    combined = {};
}

void VWheelRBInteraction::onRemove()
{
    if (getWheel()->getGroundInteraction() == this)
        getWheel()->setGroundInteraction(nullptr);

    if (!std::exchange(hasInsertedRows, false))
        return;
    // Not the body's module, which may have been deleted by now. One that has left the engine holds no rows.
    if (auto* const module = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()))) {
        module->removeConstraint(&bumpStop);
    }
}

void VWheelRBInteraction::performRaycast()
{
    if (castRay())
        combineMaterials(getRBElement()->getMaterial());
}

void VWheelRBInteraction::forgetHit()
{
    contact = false;
    distance = FLT_MAX;
    geometryData = extraGeometryData = 0;
}

bool VWheelRBInteraction::castRay()
{
    forgetHit();

    Frame const groundFrame = getRBElement()->getGlobalGeometryFrame();
    Frame const attachment = groundFrame.transformToLocal(getWheel()->getGlobalAttachmentFrame());
    float const reach = getWheel()->getReach();
    Point const start = attachment.getOrigin();
    Vector const ray = attachment.getYAxis().scale(-reach);

    float t = 0;
    Direction surfaceNormal;
    contact = getRBElement()->getGeometry()->getLineIntersection(start, start + ray, &t, &surfaceNormal, nullptr,
                                                                 &geometryData, &extraGeometryData);
    if (contact) {
        normal = groundFrame.transformToParent(surfaceNormal.dot(ray) > 0 ? -surfaceNormal : surfaceNormal);
        distance = reach * t;
    }
    return contact;
}

void VWheelRBInteraction::combineMaterials(RBMaterial* groundMaterial)
{
    RigidBodyModule::getMaterialProperties(getWheel()->getMaterial(), groundMaterial, &combined.dynamicFriction,
                                           &combined.staticFriction, &combined.restitution);
}

void VWheelRBInteraction::onInteract(float /*dt*/)
{
    VWheel* const wheel = getWheel();
    if (wheel->getGroundInteraction() != this || !contact)
        return;
    // The drive train has pushed the chassis alone. A ground that gives way takes the opposite, so that the two of
    // them gain no momentum.
    wheel->pushBack(getRigidBody());

    Frame const attachment = wheel->getGlobalAttachmentFrame();
    float const uprightness = normal.dot(attachment.getYAxis());
    float const spareTravel = distance - wheel->getRadius() - wheel->getMinimumSpringLength();
    if (uprightness > 0 && spareTravel < 0)
        insertBumpStop(attachment.getOrigin(), spareTravel * uprightness);
}

/// A row that keeps the attachment from coming closer to the ground than the wheel and its shortest spring.
void VWheelRBInteraction::insertBumpStop(Point const& attachmentPoint, float error)
{
    // A ground whose module has left is solved by no one, and takes no rows.
    RigidBodyModule* const module = getRigidBody()->getRigidBodyModule();
    if (!module)
        return;
    bumpStop.reset();
    bumpStop.setBody1(getWheel()->getVehicle());
    bumpStop.setBody2(getRigidBody());
    bumpStop.setPoint(attachmentPoint);
    bumpStop.setAxis(-normal);
    bumpStop.setMinimumMagnitude(0);
    bumpStop.setMaximumMagnitude(FLT_MAX);
    bumpStop.setTarget(0);
    bumpStop.setConstraintError(error);
    module->insertConstraint(&bumpStop);
    hasInsertedRows = true;
}

void VWheelRBCustomTriangleMeshInteraction::onInsert()
{
    VWheelRBInteraction::onInsert();
    lastTriangle = noTriangle;
}

void VWheelRBCustomTriangleMeshInteraction::performRaycast()
{
    if (!castRay() || getGeometryData() == lastTriangle)
        return;
    lastTriangle = getGeometryData();

    auto* const mesh = static_cast<RBCustomTriangleMeshGeometry*>(getRBElement()->getGeometry());
    RBMaterial* const material = mesh->getTriangleMaterial(static_cast<unsigned int>(lastTriangle));
    combineMaterials(material ? material : getRBElement()->getMaterial());
}

} // namespace tvk
