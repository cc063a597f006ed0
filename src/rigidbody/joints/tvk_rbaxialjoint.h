#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"
#include "rigidbody/tvk_rbpointconstraint.h"

namespace tvk {

struct AnchorDrift;

/// What the hinge, sliding and prismatic joints share: an anchor and an axis fixed in each body, and two thresholds.
class TVK_API RBAxialJoint : public RBBreakableJoint {
public:
    Point const& getLocalPoint1() const { return localPoint1; }
    void setLocalPoint1(Point const& point) { localPoint1 = point; }
    Point const& getLocalPoint2() const { return localPoint2; }
    void setLocalPoint2(Point const& point) { localPoint2 = point; }

    Direction const& getLocalAxis1() const { return localAxis1; }
    void setLocalAxis1(Direction const& axis)
    {
        requireSetAxis(axis, "setLocalAxis1");
        Basis::around(axis).storeIn(localAxis1, localPerpendicular1, localBinormal1);
    }
    Direction const& getLocalAxis2() const { return localAxis2; }
    void setLocalAxis2(Direction const& axis)
    {
        requireSetAxis(axis, "setLocalAxis2");
        Basis::around(axis).storeIn(localAxis2, localPerpendicular2, localBinormal2);
    }

    /// The impulse along any one row, in one step, at which the joint breaks.
    float getLinearBreakThreshold() const { return linearBreakThreshold; }
    void setLinearBreakThreshold(float impulse)
    {
        linearBreakThreshold = requireSetNumber(impulse, "setLinearBreakThreshold", true);
    }
    /// The same for the angular impulse about any one row.
    float getAngularBreakThreshold() const { return angularBreakThreshold; }
    void setAngularBreakThreshold(float impulse)
    {
        angularBreakThreshold = requireSetNumber(impulse, "setAngularBreakThreshold", true);
    }

protected:
    /// A joint axis, and two directions that complete it to a right-handed base.
    struct Basis {
        static Basis around(Direction const& axis)
        {
            Direction const perpendicular = axis.getPerpendicular();
            return {axis, perpendicular, Direction(axis.cross(perpendicular), true)};
        }

        void storeIn(Direction& axisField, Direction& perpendicularField, Direction& binormalField) const
        {
            axisField = axis;
            perpendicularField = perpendicular;
            binormalField = binormal;
        }

        Basis transformedBy(Frame const& frame) const
        {
            return {frame.transformToParent(axis), frame.transformToParent(perpendicular),
                    frame.transformToParent(binormal)};
        }

        Direction axis;
        Direction perpendicular;
        Direction binormal;
    };

    RBAxialJoint() = default;
    RBAxialJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                 Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions);
    RBAxialJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                 bool blockInteractions);

    Basis getWorldBasis1() const
    {
        return Basis{localAxis1, localPerpendicular1, localBinormal1}.transformedBy(getFrame1());
    }
    Basis getWorldBasis2() const
    {
        return Basis{localAxis2, localPerpendicular2, localBinormal2}.transformedBy(getFrame2());
    }
    Direction getWorldAxis2() const { return getFrame2().transformToParent(localAxis2); }
    AnchorDrift getAnchorDrift() const;

    /// Makes two rows that act at `point` undo the drift across the axis of `basis`, along its perpendicular and
    /// binormal.
    void holdAcrossAxis(RBPointConstraint* rowPair, Point const& point, Basis const& basis,
                        AnchorDrift const& drift) const;
    /// The same along the two axes across the axis of `basis` in which the rows act independently of each other.
    void holdAcrossAxisIndependently(RBPointConstraint* rowPair, Point const& point, Basis const& basis,
                                     AnchorDrift const& drift) const;

private:
    Point localPoint1;
    Point localPoint2;
    // Each body's joint basis; the perpendicular and the binormal follow from the axis whenever it is set.
    Direction localAxis1;
    Direction localPerpendicular1;
    Direction localBinormal1;
    Direction localAxis2;
    Direction localPerpendicular2;
    Direction localBinormal2;
    float linearBreakThreshold = FLT_MAX;
    float angularBreakThreshold = FLT_MAX;
};

} // namespace tvk
