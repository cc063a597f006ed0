#pragma once

#include "foundation/tvk_array.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_set.h"

namespace tvk {

class RBConstraint;
class RigidBody;
class RigidBodyModule;

/// Solves the rows of a step and advances the bodies. The `RigidBodyModule` that is given a solver owns it.
class TVK_API RBSolver {
    TVK_ALLOCATED(RBSolver)

public:
    virtual ~RBSolver() = default;

    /// Advances the active dynamic bodies by `dt` seconds, consuming their accelerations, and leaves each row's impulse
    /// in its magnitude.
    virtual void solve(Set<RigidBody*> const* bodies, Array<RBConstraint*> const* constraints, float dt) = 0;
    virtual void bodyInserted(RigidBody* /*body*/) {}
    /// The body may be deleted after this call.
    virtual void bodyRemoved(RigidBody* /*body*/) {}

    RigidBodyModule* getRigidBodyModule() { return rigidBodyModule; }
    RigidBodyModule const* getRigidBodyModule() const { return rigidBodyModule; }
    void setRigidBodyModule(RigidBodyModule* module) { rigidBodyModule = module; }

    /// The share of every body's velocity that is removed in each step, however long the step is.
    float getLinearDamping() const { return linearDamping; }
    void setLinearDamping(float share)
    {
        linearDamping = requireShare(share, "RBSolver::setLinearDamping: the share must lie between 0 and 1");
    }
    float getAngularDamping() const { return angularDamping; }
    void setAngularDamping(float share)
    {
        angularDamping = requireShare(share, "RBSolver::setAngularDamping: the share must lie between 0 and 1");
    }

protected:
    RBSolver() = default;
    RBSolver(RBSolver const&) = default;
    RBSolver& operator=(RBSolver const&) = default;

private:
    /// Stops the program with `message` unless `share` lies in [0, 1].
    static float requireShare(float share, char const* message)
    {
        if (!(share >= 0.0f && share <= 1.0f))
            fatalError(message);
        return share;
    }

    RigidBodyModule* rigidBodyModule = nullptr;
    float linearDamping = 0;
    float angularDamping = 0;
};

} // namespace tvk
