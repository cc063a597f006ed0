#pragma once

#include "math/tvk_frame.h"
#include "vehicle/tvk_vaxle.h"
#include "vehicle/tvk_vrow.h"
#include "vehicle/tvk_vwheelmaterial.h"

namespace tvk {

class InertiaTensor;
class RBElement;
class RigidBody;
class VWheelElement;
class VWheelRBInteraction;

/// A wheel on a spring and damper, which feels for the ground along one ray.
///
/// It hangs from its attachment frame along -y, steers about y and spins about x; a positive spin rolls it along z.
/// The wheel measures the chassis's motion against the ground's. A dynamic ground that something static holds, through
/// the bodies it touches or is joined to, keeps its velocity along the normal while the drive train is solved, and gets
/// the opposite push afterwards; one that floats free, or that only the chassis or other loose bodies touch, gives way
/// to each push along the normal as it is made. Along its surface a dynamic ground always gives way.
class TVK_API VWheel : public VAxle {
    TVK_COMPONENT(VWheel, VAxle, 5002)

public:
    explicit VWheel(VWheelMaterial* material = nullptr);
    VWheel(VWheelMaterial* material, Frame const& attachment);
    /// Settings and state are copied, but not the vehicle, the element or the ground.
    VWheel(VWheel const&) = default;
    VWheel& operator=(VWheel const&) = default;
    ~VWheel() override;

    // Settings

    /// The material stays the caller's. Null selects a default one that all such wheels share.
    VWheelMaterial* getMaterial() const { return material; }
    void setMaterial(VWheelMaterial* tyre);

    /// In the chassis's coordinates.
    Frame const& getLocalAttachmentFrame() const { return localAttachmentFrame; }
    void setLocalAttachmentFrame(Frame const& frame);

    /// Either setter gives the wheel the moment of inertia of a disc. The mass adds nothing to the vehicle's.
    float getRadius() const { return radius; }
    void setRadius(float newRadius);
    float getMass() const { return mass; }
    void setMass(float newMass);

    /// Spring lengths run from the attachment to the wheel's centre. The nominal one is the unloaded and longest.
    float getNominalSpringLength() const { return nominalSpringLength; }
    void setNominalSpringLength(float length);
    /// Where the bump stop begins.
    float getMinimumSpringLength() const { return minimumSpringLength; }
    void setMinimumSpringLength(float length) { minimumSpringLength = length; }
    float getSpringLength() const { return springLength; }
    /// The length of the ray.
    float getReach() const { return radius + nominalSpringLength; }

    float getSpringStiffness() const { return springStiffness; }
    void setSpringStiffness(float stiffness) { springStiffness = stiffness; }
    float getSpringDamping() const { return springDamping; }
    void setSpringDamping(float damping) { springDamping = damping; }

    /// In radians; a positive angle turns the wheel from z towards x.
    float getSteeringAngle() const { return steeringAngle; }
    void setSteeringAngle(float angle);
    float getBrakeTorque() const { return brakeTorque; }
    void setBrakeTorque(float torque) { brakeTorque = torque; }

    /// Receives a `VWheelGroundContactEvent` when a step finds the wheel on another ground than before, or on none.
    EventHandler* getGroundContactEventHandler() const { return groundContactEventHandler; }
    void setGroundContactEventHandler(EventHandler* handler) { groundContactEventHandler = handler; }

    // The ground

    /// Null outside a vehicle.
    VWheelElement* getWheelElement() const { return links.element; }
    /// Of this wheel's pairs, the one with the nearest hit, or null. Every step chooses it anew.
    VWheelRBInteraction* getGroundInteraction() const { return links.ground; }
    void setGroundInteraction(VWheelRBInteraction* interaction) { links.ground = interaction; }

    bool hasContact() const;
    bool hasGroundContact() const { return hasContact(); }
    /// Null and 0 without a ground.
    RBElement* getGroundElement() const;
    int getContactGeometryData() const;
    int getContactExtraGeometryData() const;

    // The last contact, in world coordinates. All of it keeps its value while the wheel is in the air.

    Point const& getContactPoint() const { return contactPoint; }
    Direction const& getContactNormal() const { return normalAxis.direction; }
    Direction const& getSideDirection() const { return sideAxis.direction; }
    Direction const& getForwardDirection() const { return forwardAxis.direction; }
    /// The ground's velocity relative to the tread.
    float getSideSlip() const { return sideSlip; }
    float getForwardSlip() const { return forwardSlip; }

    /// The impulses on the chassis in one step.
    float getLongitudinalMagnitude() const { return longitudinalRow.getMagnitude(); }
    float getLateralMagnitude() const { return lateralRow.getMagnitude(); }
    float getSpringMagnitude() const { return springRow.getMagnitude(); }
    float getDamperMagnitude() const { return damperRow.getMagnitude(); }
    /// The speed along the normal at which the spring would like to extend.
    float getSpringTarget() const { return springTarget; }
    /// The angular impulses on the wheel in one step. The brake acts in the air too.
    float getRollingFrictionMagnitude() const { return rollingFrictionRow.getMagnitude(); }
    float getBrakeMagnitude() const { return brakeRow.getMagnitude(); }

    // Frames. Local ones are in the chassis's coordinates, and outside a vehicle the global ones are the same. The
    // axle frame is steered; the wheel frame also spins, and is the one to draw the wheel with.

    Point const& getLocalWheelCenter() const { return localWheelCenter; }
    Matrix const& getLocalAxleBase() const;
    Matrix getLocalWheelBase() const;
    Frame getLocalAxleFrame() const { return {getLocalAxleBase(), localWheelCenter}; }
    Frame getLocalWheelFrame() const { return {getLocalWheelBase(), localWheelCenter}; }

    Point getGlobalWheelCenter() const;
    Frame getGlobalAttachmentFrame() const { return toWorld(localAttachmentFrame); }
    Frame getGlobalAxleFrame() const { return toWorld(getLocalAxleFrame()); }
    Frame getGlobalWheelFrame() const { return toWorld(getLocalWheelFrame()); }

    /// The chassis's velocity at the two points; zero outside a vehicle.
    Vector getGlobalAttachmentVelocity() const { return getChassisVelocity(localAttachmentFrame.getOrigin()); }
    Vector getGlobalWheelCenterVelocity() const { return getChassisVelocity(localWheelCenter); }

protected:
    void beforeSolve(float dt) override;
    void onSolve(float dt) override;
    bool isSolved() const override;
    void onInsert() override;
    void onRemove() override;

private:
    friend class VWheelRBInteraction;

    /// What ties one wheel to its vehicle and its world, and so is never copied.
    struct Links {
        Links() = default;
        Links(Links const&) {}
        Links& operator=(Links const&) { return *this; }

        VWheelElement* element = nullptr;
        VWheelRBInteraction* ground = nullptr;
    };

    /// A line along which the wheel pushes the chassis.
    struct Axis {
        Direction direction;
        /// Where the push acts: the attachment point for the suspension, the contact point for the tyre.
        Point point;
        /// The angular velocity that the chassis gains from a unit impulse.
        Vector angularResponse;
        /// The sum of the impulses on the chassis since the drive train's solve began.
        float pushed = 0;
        /// Whether the ground gives way along this line with its whole mass, taking each push at once.
        bool groundGivesWay = false;
    };

    // tvk_vwheel.cpp
    void updateMomentOfInertia();
    void placeCenter(float length);
    void destroyElement();
    Frame toWorld(Frame const& local) const;
    Vector getChassisVelocity(Point const& localPoint) const;

    // tvk_vwheelsolve.cpp
    void chooseGround();
    bool measureContact();
    void openContactRows(float dt);
    float prepareAxis(Axis& axis, Point const& point, InertiaTensor const& groundInverseInertia);
    Vector getGroundVelocity(float dt) const;
    void correctSuspension(float dt);
    void correctTyre(float dt);
    void pushChassis(Axis& axis, float impulse);
    void applyTraction(float impulse);
    /// Pushes a ground back, once, with what the chassis has taken from it, each impulse along its own line.
    void pushBack(RigidBody* ground);

    static VWheelMaterial defaultMaterial;

    Links links;
    VWheelMaterial* material = nullptr;
    EventHandler* groundContactEventHandler = nullptr;
    float steeringAngle = 0;
    float brakeTorque = 0;
    float radius = 0.2f;
    float mass = 10;
    float nominalSpringLength = 0.1f;
    float minimumSpringLength = 0;
    float springLength = nominalSpringLength;
    float springStiffness = 90000;
    float springDamping = 4000;

    Frame localAttachmentFrame;
    Point localWheelCenter;
    mutable Matrix localAxleBase;
    mutable bool axleBaseValid = false;

    VRow longitudinalRow;
    VRow lateralRow;
    VRow springRow;
    VRow damperRow;
    VRow brakeRow;
    VRow rollingFrictionRow;
    float springTarget = 0;

    /// The suspension pushes here, and the tyre at the contact point.
    Point attachmentPoint;
    Point contactPoint;
    Axis normalAxis;
    Axis sideAxis;
    Axis forwardAxis;
    /// The cosine of the angle between the contact normal and the suspension.
    float uprightness = 0;
    /// Whether the ground is a dynamic body that nothing but wheels holds, so that it gives way to each push.
    bool floatingGround = false;
    /// Whether the ground is static and its velocity at the contact point, which no push changes, is taken for the
    /// whole solve: `fixedGroundVelocity`.
    bool groundVelocityFixed = false;
    Vector fixedGroundVelocity;
    float sideSlip = 0;
    float forwardSlip = 0;
};

} // namespace tvk
