#pragma once

#include "rigidbody/joints/tvk_rbaxialjoint.h"

namespace tvk {

/// Leaves only the translation along body 1's axis free. It keeps the relative orientation that the bodies had when the
/// joint was constructed, and body 2's anchor on the line through body 1's anchor along body 1's axis.
class TVK_API RBPrismaticJoint : public RBAxialJoint {
    TVK_ITEM(RBPrismaticJoint, RBAxialJoint, 2042)

public:
    RBPrismaticJoint() = default;
    /// The anchors and axes are given in the bodies' own frames.
    RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& localPoint1, Point const& localPoint2,
                     Direction const& localAxis1, Direction const& localAxis2, bool blockInteractions);
    /// The anchor and the axis are given in world coordinates.
    RBPrismaticJoint(RigidBody* body1, RigidBody* body2, Point const& anchor, Direction const& axis,
                     bool blockInteractions);

    /// Body 1's frame as seen from body 2. Only its rotation counts.
    void setRelativeFrame(Frame const& frame) { relativeFrame = frame; }

    /// Rows that show half the drift of the anchors across body 1's axis, at body 1's origin (rows 0 and 1), and across
    /// body 2's axis, at body 2's origin (rows 2 and 3). They are filled every step and never solved.
    RBPointConstraint const* getPointConstraint(unsigned int index) const { return &pointConstraints[index]; }
    /// The row about world axis 0, 1 or 2.
    RBAngularConstraint const* getAngularConstraint(unsigned int index) const { return &angularConstraints[index]; }
    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    RBPointConstraint pointConstraints[4];
    RBAngularConstraint angularConstraints[3];
    // The rail: two rows that hold body 2's anchor on body 1's axis. They act at that anchor, as the rail pushes there;
    // rows on the bodies' origins alone would leave out the turn that their pair of impulses gives the bodies.
    RBPointConstraint linearConstraints[2];
    Frame relativeFrame;
};

} // namespace tvk
