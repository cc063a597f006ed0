#pragma once

#include "core/tvk_elementinteraction.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbpointconstraint.h"
#include "vehicle/tvk_vwheelelement.h"

namespace tvk {

/// A wheel (element 1) and a shape near its suspension ray (element 2). It casts the ray when the wheel asks. If the
/// wheel then stands on it, it pushes a dynamic ground back as hard as the wheel pushed the chassis, and gives the
/// rigid-body solver a bump stop when the suspension runs out of travel.
class TVK_API VWheelRBInteraction : public ElementInteraction {
    TVK_ITEM(VWheelRBInteraction, ElementInteraction, 5004)

public:
    VWheelRBInteraction() = default;

    VWheel* getWheel() const { return static_cast<VWheelElement*>(getElement1())->getWheel(); }
    RBElement* getRBElement() const { return static_cast<RBElement*>(getElement2()); }
    RigidBody* getRigidBody() const { return static_cast<RigidBody*>(getEntity2()); }

    /// Whether the last ray hit.
    bool hasContact() const override { return contact; }
    /// From the wheel's attachment to the hit; FLT_MAX without one.
    float getDistance() const { return distance; }
    /// In world coordinates, facing the wheel.
    Direction const& getNormal() const { return normal; }
    /// What the shape says of the hit, as in `RBGeometry::getLineIntersection`; 0 without one.
    int getGeometryData() const { return geometryData; }
    int getExtraGeometryData() const { return extraGeometryData; }

    /// The values of the tyre and the ground combined, as of the last hit.
    float getStaticFriction() const { return combined.staticFriction; }
    float getDynamicFriction() const { return combined.dynamicFriction; }
    float getRestitution() const { return combined.restitution; }

    virtual void performRaycast();

protected:
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override;

    /// All of `performRaycast` but the materials; true on a hit.
    bool castRay();
    void combineMaterials(RBMaterial* groundMaterial);

private:
    struct Coefficients {
        float staticFriction = 0;
        float dynamicFriction = 0;
        float restitution = 0;
    };

    void forgetHit();
    void insertBumpStop(Point const& attachmentPoint, float error);

    bool contact = false;
    float distance = FLT_MAX;
    Direction normal;
    int geometryData = 0;
    int extraGeometryData = 0;
    Coefficients combined;
    RBPointConstraint bumpStop;
    bool hasInsertedRows = false;
};

/// The pair of a wheel and a mesh, whose triangles may have materials of their own. It looks at the two materials
/// only when the wheel comes onto another triangle.
class TVK_API VWheelRBCustomTriangleMeshInteraction : public VWheelRBInteraction {
    TVK_ITEM(VWheelRBCustomTriangleMeshInteraction, VWheelRBInteraction, 5012)

public:
    void performRaycast() override;

protected:
    void onInsert() override;

private:
    static constexpr int noTriangle = -1;

    int lastTriangle = noTriangle;
};

} // namespace tvk
