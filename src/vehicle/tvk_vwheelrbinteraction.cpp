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
        for (RBPointConstraint* row : {&lateralRow, &longitudinalRow, &normalRow})
            module->removeConstraint(row);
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
    VWheel const* const wheel = getWheel();
    if (wheel->getGroundInteraction() != this || !contact)
        return;
    Frame const attachment = wheel->getGlobalAttachmentFrame();
    float const uprightness = normal.dot(attachment.getYAxis());
    if (!(uprightness > 0))
        return;

    bool const groundGivesWay = getRigidBody()->isDynamic();
    if (groundGivesWay) {
        float const treadSpeed = wheel->getRadius() * wheel->getAngularVelocity();
        insertTyreReaction(lateralRow, wheel->getSideDirection(), wheel->getLateralMagnitude(), 0);
        insertTyreReaction(longitudinalRow, wheel->getForwardDirection(), wheel->getLongitudinalMagnitude(),
                           treadSpeed);
    }

    float const spareTravel = distance - wheel->getRadius() - wheel->getMinimumSpringLength();
    if (spareTravel < 0)
        insertRow(normalRow, {attachment.getOrigin(), normal, 0, FLT_MAX, 0, spareTravel * uprightness});
    else if (groundGivesWay)
        insertRow(normalRow,
                  {wheel->getContactPoint(), normal, 0, wheel->getSpringMagnitude(), wheel->getSpringTarget(), 0});
}

/// The row may push as the tyre did, up to as hard.
void VWheelRBInteraction::insertTyreReaction(RBPointConstraint& row, Direction const& direction, float magnitude,
                                             float target)
{
    insertRow(row, {getWheel()->getContactPoint(), direction, min(magnitude, 0.0f), max(magnitude, 0.0f), target, 0});
}

void VWheelRBInteraction::insertRow(RBPointConstraint& row, Push const& push)
{
    // A ground whose module has left is solved by no one, and takes no rows.
    RigidBodyModule* const module = getRigidBody()->getRigidBodyModule();
    if (!module)
        return;
    row.reset();
    row.setBody1(getWheel()->getVehicle());
    row.setBody2(getRigidBody());
    row.setPoint(push.point);
    row.setAxis(-push.direction);
    row.setMinimumMagnitude(push.minimum);
    row.setMaximumMagnitude(push.maximum);
    row.setTarget(push.target);
    row.setConstraintError(push.error);
    module->insertConstraint(&row);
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
