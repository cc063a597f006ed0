#pragma once

#include "rigidbody/joints/tvk_rbbreakablejoint.h"

namespace tvk {

/// What the two spring-dampers share: a spring and a damper side by side. They break on their geometry, not on their
/// load, and the two bodies go on colliding with each other.
class TVK_API RBElasticJoint : public RBBreakableJoint {
public:
    /// The stiffness: force per unit of length, or torque per radian.
    float getK() const { return k; }
    void setK(float stiffness) { k = requireSetNumber(stiffness, "setK"); }
    /// The damping: force per unit of speed, or torque per radian per second.
    float getD() const { return d; }
    void setD(float damping) { d = requireSetNumber(damping, "setD"); }

    /// With a value that is neither of the two modes the joint only tests whether it breaks.
    SimulationMode getSimulationMode() const { return simulationMode; }
    void setSimulationMode(SimulationMode mode) { simulationMode = mode; }

    /// Appends the rows of the last step, the damper's first.
    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    RBElasticJoint() = default;
    RBElasticJoint(RigidBody* body1, RigidBody* body2, float stiffness, float damping)
        : RBBreakableJoint(body1, body2, false), k(stiffness), d(damping)
    {}

    void onInsert() override;
    bool hasContact() const override { return !isBroken() && (k > 0 || d > 0); }
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

    virtual RBConstraint& getDamperRow() = 0;
    virtual RBConstraint& getSpringRow() = 0;

    /// The force or torque that opposes a `stretch` from rest that grows at `rate`.
    float getTension(float stretch, float rate) const { return k * stretch + d * rate; }
    /// The rate at which the spring's row asks a stretch to shrink: by half in one step.
    static float getRecoveryRate(float stretch, float dt) { return 0.5f * stretch / dt; }

    void clearActiveConstraints() { activeConstraints = 0; }
    /// Hands the rows to the coming solve, each bounded by the impulse that its force delivers in `dt`.
    void appendBoundedRows(Direction const& axis, float stretch, float rate, float dt);

private:
    enum RowBit : unsigned char { DAMPER_ROW = 1, SPRING_ROW = 2 };

    void appendBoundedRow(RBConstraint& row, RowBit bit, Direction const& axis, float impulse);

    float k = 0;
    float d = 0;
    SimulationMode simulationMode = SIMULATION_CONSTRAINTS;
    unsigned char activeConstraints = 0;
};

} // namespace tvk
