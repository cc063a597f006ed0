#pragma once

#include "core/tvk_item.h"
#include "math/tvk_vector.h"

#include <cfloat>
#include <cstdint>

namespace tvk {

class RigidBody;

/// A row: one scalar velocity constraint between two bodies, and the only way to speak to the solver.
///
/// The solver drives c = axis2 . u2 - axis1 . u1 towards a value that depends on the target and the error; each
/// subclass says which velocities u it means, and which value. It does so with an impulse between the row's minimum
/// and maximum magnitude, which acts against axis 1 on body 1 and along axis 2 on body 2. The axes are world vectors
/// and are used as they stand. A row is solved when one of its bodies is active and one is dynamic; both must be set.
class TVK_API RBConstraint : public Item {
    TVK_ITEM(RBConstraint, Item, 2008)

public:
    RigidBody* getBody1() const { return body1; }
    void setBody1(RigidBody* body) { change(body1, body); }
    RigidBody* getBody2() const { return body2; }
    void setBody2(RigidBody* body) { change(body2, body); }

    Vector const& getAxis1() const { return axis1; }
    void setAxis1(Vector const& axis) { change(axis1, axis); }
    Vector const& getAxis2() const { return axis2; }
    void setAxis2(Vector const& axis) { change(axis2, axis); }

    /// The signed error in position or angle, which the solver turns into a correcting velocity.
    float getConstraintError() const { return constraintError; }
    void setConstraintError(float error) { change(constraintError, error); }
    float getTarget() const { return target; }
    void setTarget(float velocity) { change(target, velocity); }

    /// The last impulse other than 0 that a solve gave the row. The next solve starts from half of it.
    float getMagnitude() const { return magnitude; }
    void setMagnitude(float impulse) { magnitude = impulse; }
    float getMaximumMagnitude() const { return maximumMagnitude; }
    void setMaximumMagnitude(float impulse) { change(maximumMagnitude, impulse); }
    float getMinimumMagnitude() const { return minimumMagnitude; }
    void setMinimumMagnitude(float impulse) { change(minimumMagnitude, impulse); }

    /// True when the bodies, axes, error, target or bounds have been set since `clearDirty`. The solver ignores it.
    bool isDirty() const { return dirty; }
    void clearDirty() { dirty = false; }

    /// The solver's own word: 32 bits, handed over as a pointer.
    void* getSolverData() const { return reinterpret_cast<void*>(std::uintptr_t{solverData}); }
    void setSolverData(void* data) { solverData = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)); }

    /// Forgets the last solve, the error and the target. The bodies, axes and bounds stay.
    virtual void reset();

    virtual bool isAngularConstraint() const { return false; }
    virtual bool isLinearConstraint() const { return false; }
    virtual bool isPointConstraint() const { return false; }
    virtual bool isContactConstraint() const { return false; }
    virtual bool isAngularLinearConstraint() const { return false; }

private:
    template <class T>
    void change(T& field, T const& value)
    {
        field = value;
        dirty = true;
    }

    // Joints embed rows by the dozen and contacts are pooled by the thousand, so the row is packed: the flag and the
    // solver's word, which is the 32 bits it needs, fill the padding at the end of the item, and the bodies lie beside
    // the class identity, as the module's walks over the step's rows read only these. The row ends on a word of four
    // bytes, which a subclass may fill.
    bool dirty = true;
    std::uint32_t solverData = 0;
    RigidBody* body1 = nullptr;
    RigidBody* body2 = nullptr;
    Vector axis1;
    Vector axis2;
    float constraintError = 0;
    float magnitude = 0;
    float maximumMagnitude = FLT_MAX;
    float minimumMagnitude = -FLT_MAX;
    float target = 0;
};

// The three rows below have no lever arms. All three read the target with the opposite sign to a point row's:
// c is driven to -target - errorReduction * error.

/// A row on the angular velocities of the two bodies.
class TVK_API RBAngularConstraint : public RBConstraint {
    TVK_ITEM(RBAngularConstraint, RBConstraint, 2018)

public:
    /// The present value of c.
    float getRelativeConstraintVelocity() const;

    bool isAngularConstraint() const override { return true; }
};

/// A row on the velocities of the two bodies' origins.
class TVK_API RBLinearConstraint : public RBConstraint {
    TVK_ITEM(RBLinearConstraint, RBConstraint, 2017)

public:
    /// Body 2's velocity minus body 1's.
    Vector getRelativeVelocity() const;
    /// The present value of c, with the axes normalised.
    float getRelativeConstraintVelocity() const;

    bool isLinearConstraint() const override { return true; }
};

/// A row that couples the angular velocity of body 1 to the linear velocity of body 2, as a pinion to its rack.
class TVK_API RBAngularLinearConstraint : public RBConstraint {
    TVK_ITEM(RBAngularLinearConstraint, RBConstraint, 2073)

public:
    bool isAngularLinearConstraint() const override { return true; }
};

} // namespace tvk
