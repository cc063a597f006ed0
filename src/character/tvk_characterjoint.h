#pragma once

#include "rigidbody/joints/tvk_rbjoint.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

class Bone;

/// Holds a simulated bone at its origin to the body of its nearest simulated ancestor, and keeps the two bodies from
/// colliding. It can also turn the bone towards its animation target, confine it to a cone, damp it and freeze it.
///
/// Give a joint to `Bone::setJoint`; the character inserts and removes it. Body 1 is the ancestor's and body 2 the
/// bone's, and both are null while the joint does not act. Angles are in radians.
class TVK_API CharacterJoint : public RBJoint {
    TVK_ITEM_WITHOUT_FACTORY(CharacterJoint, RBJoint, 8013)

public:
    enum CharacterJointType : int { BALL, HINGE };

    ~CharacterJoint() override = default;

    /// The child's direct parent, which may be animated.
    Bone* getParentBone() const { return parentBone; }
    Bone* getChildBone() const { return childBone; }

    /// The torque against the bodies' relative rotation, per radian per second.
    float getDamping() const { return damping; }
    void setDamping(float newDamping) { damping = newDamping; }

    /// The cone's axis, in the parent bone's frame.
    Direction const& getConeLimitDirection() const { return coneLimitDirection; }
    /// Half of the cone's opening. A negative angle, or one of pi or more, means no cone.
    float getConeLimitAngle() const { return coneLimitAngle; }
    void setConeLimitAngle(float angle) { coneLimitAngle = angle; }

    /// From 0, which leaves the joint free, the share stiffens it like friction, unless the animation drives the bone.
    /// From 0.99 on it locks the joint in the pose of that moment, which it keeps for as long as it joins the same
    /// bodies.
    void setFrozenPct(float share);

    void collectConstraints(Array<RBConstraint*>* rows) override;

    virtual CharacterJointType getType() const = 0;
    /// Finds the two bodies, and the pivot in each.
    virtual void updateProperties();
    /// Makes the pivot and the limits follow the parent bone, which the animation may have moved on body 1.
    virtual void reposition();

protected:
    /// The rows beside the three point rows that can be part of a step.
    enum RowSet : unsigned int {
        ANGULAR_ROWS = 0x1,
        CONE_ROW = 0x10,
        DAMPING_ROW = 0x20,
        TWIST_ROW = 0x100,
        ALIGNMENT_ROWS = 0x1000
    };

    explicit CharacterJoint(float damping = 0);

    /// The bone's present pose becomes the one that the limits are measured from.
    virtual void setChildBone(Bone* bone);

    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

    bool isLocked() const;
    /// A direction of the parent bone's frame, in body 1's.
    Direction toBody1(Direction const& direction) const;
    /// Keeps the angle between two world directions, one of each body, within `limit`. True when that takes the row.
    bool limitAngle(RBAngularConstraint& row, Direction const& direction1, Direction const& direction2, float limit,
                    float dt);
    /// Whether a limit on an angle between two directions can ever be reached.
    static bool isLimiting(float angle) { return angle >= 0 && pi - angle > FLT_EPSILON; }

    Direction coneLimitDirection;
    /// The cone's axis in body 1, and the direction of body 2 that stays inside the cone.
    Direction coneDirection1;
    Direction coneDirection2;
    /// The `RowSet`s of the current step.
    unsigned int activeRows = 0;

private:
    friend class Bone;

    bool hasBodies() const { return parentBone && getEntity1() && getEntity2(); }
    void releaseBodies();
    Vector getRelativeAngularVelocity() const;

    void holdPivot();
    void driveToTarget(float dt);
    void resistRotation();
    void limitToCone(float dt);
    void damp(float dt);
    /// Where a bone's body has its origin, in that bone's frame.
    static Vector const& getCenterOfMass(RigidBody const* body);
    void recordPose();
    void forgetPose() { frozenBody1 = nullptr; }
    void holdPose();

    Bone* parentBone = nullptr;
    Bone* childBone = nullptr;
    /// The pivot in the parent bone's frame, and in the two bodies'.
    Point childOrigin;
    Point anchor1;
    Point anchor2;
    float damping = 0;
    float coneLimitAngle = twoPi;

    RBPointConstraint pointConstraints[3];
    RBAngularConstraint angularConstraints[3];
    RBAngularConstraint coneConstraint;
    RBAngularConstraint dampingConstraint;

    float frozenPct = 0;
    /// Body 1 when the three below were recorded; null without a record. Only compared: it may be gone.
    RigidBody const* frozenBody1 = nullptr;
    /// Body 1's frame in body 2's.
    Frame frozenFrame;
    /// Body 2's origin in the frame of each body's bone, where a change of the centre of mass leaves it in place.
    Point frozenAnchor1;
    Point frozenAnchor2;
};

} // namespace tvk
