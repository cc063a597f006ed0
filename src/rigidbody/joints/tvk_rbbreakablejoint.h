#pragma once

#include "rigidbody/joints/tvk_rbjoint.h"

namespace tvk {

/// A joint that can break. A broken joint holds nothing and lets its bodies collide and sleep separately, but stays
/// inserted until the host removes or restores it.
///
/// A break threshold is an impulse: the most that one row may apply in one step. The joint notices in the following
/// step that a row has reached it, holds for that step still, and reports the break at the start of the one after.
class TVK_API RBBreakableJoint : public RBJoint {
    TVK_ITEM(RBBreakableJoint, RBJoint, 2071)

public:
    bool isBroken() const { return broken; }
    /// Breaks or restores the joint. The rows follow at once; the collisions between the bodies and the event follow at
    /// the start of the next step in which the joint is inserted.
    virtual void setBroken(bool isBroken);
    /// Receives an `RBBrokenJointEvent` when the joint has broken, and may destroy the joint.
    virtual void setJointEventHandler(EventHandler* handler) { jointEventHandler = handler; }

    /// By default every row that the joint embeds, and none once it is broken.
    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    RBBreakableJoint() = default;
    RBBreakableJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions);

    void onNotify() override;
    bool hasContact() const override { return !broken; }

    /// Breaks the joint if the last solve clamped the row's impulse at either bound.
    void breakIfSaturated(RBConstraint const& row)
    {
        if (row.getMagnitude() == row.getMaximumMagnitude() || row.getMagnitude() == row.getMinimumMagnitude())
            setBroken(true);
    }
    template <class Row, std::size_t count>
    void breakIfSaturated(Row const (&rows)[count])
    {
        for (Row const& row : rows)
            breakIfSaturated(row);
    }

private:
    void forgetOverload();

    bool broken = false;
    EventHandler* jointEventHandler = nullptr;
};

} // namespace tvk
