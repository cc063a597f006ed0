#pragma once

#include "core/tvk_elementinteraction.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbpointconstraint.h"
#include "vehicle/tvk_vwheelelement.h"

namespace tvk {

/// A wheel (element 1) and a shape near its suspension ray (element 2). It casts the ray when the wheel asks. If the
/// wheel then stands on it, it gives the rigid-body solver a bump stop, and the rows that push back a dynamic ground.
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

    /// What a point row is filled with. The ground is pushed against `direction`, and the chassis along it.
    struct Push {
        Point point;
        Direction direction;
        float minimum = 0;
        float maximum = 0;
        float target = 0;
        float error = 0;
    };

    void forgetHit();
    void insertTyreReaction(RBPointConstraint& row, Direction const& direction, float magnitude, float target);
    void insertRow(RBPointConstraint& row, Push const& push);

    bool contact = false;
    float distance = FLT_MAX;
    Direction normal;
    int geometryData = 0;
    int extraGeometryData = 0;
    Coefficients combined;
    RBPointConstraint lateralRow;
    RBPointConstraint longitudinalRow;
    /// The normal reaction or the bump stop.
    RBPointConstraint normalRow;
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
