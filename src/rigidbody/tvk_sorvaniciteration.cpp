// The library's hottest loop. It touches the solver's records and nothing else.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_sorvanicsweep.h"

namespace tvk {
namespace {

struct System {
    SolverMotion* motions = nullptr;
    SolverConstraint* constraints = nullptr;
    SolverFriction const* frictions = nullptr;
    Lanes tolerance;
    Lanes restVelocity;
};

/// What all work on a batch shares: the velocities of its bodies, fetched once for all of its rows.
class BatchWorker {
public:
    BatchWorker(SolverBatch const& batch, System const& system)
        : batch(batch), system(system), motion1(system.motions, batch.side1.bodies),
          motion2(system.motions, batch.side2.bodies)
    {}

    void finish() const
    {
        motion1.store(system.motions, batch.side1.targets);
        motion2.store(system.motions, batch.side2.targets);
    }

protected:
    /// The present value of c.
    Lanes measure(SolverConstraint const& record) const
    {
        return measure(record.side2, motion2) - measure(record.side1, motion1);
    }

    void applyImpulse(SolverConstraint const& record, Lanes impulse)
    {
        motion1.velocity -= record.side1.linear * (batch.side1.inverseMass * impulse);
        motion1.angularVelocity -= record.side1.angularResponse * impulse;
        motion2.velocity += record.side2.linear * (batch.side2.inverseMass * impulse);
        motion2.angularVelocity += record.side2.angularResponse * impulse;
    }

    SolverBatch const& batch;
    System const& system;

private:
    static Lanes measure(SolverConstraint::Side const& side, MotionLanes const& motion)
    {
        return side.linear.dot(motion.velocity) + side.angular.dot(motion.angularVelocity);
    }

    MotionLanes motion1;
    MotionLanes motion2;
};

class WarmStart : public BatchWorker {
public:
    using BatchWorker::BatchWorker;

    void visit(unsigned int index) { applyImpulse(system.constraints[index], system.constraints[index].impulse); }
};

/// A batch's share of a Gauss-Seidel pass, in which each row sees what the rows before it have done.
class Relaxation : public BatchWorker {
public:
    using BatchWorker::BatchWorker;

    void visit(unsigned int index) { relax(system.constraints[index], measure(system.constraints[index])); }

protected:
    void relax(SolverConstraint& record, Lanes velocity)
    {
        Lanes const residual = record.bias - velocity;
        LaneMask const relaxes = needsRelaxing(record, residual);
        // With one run the branch is easy to foresee, and cuts the chain of dependent work; with more it is a gamble.
        if (batch.usedLanes == 1 && !relaxes.any())
            return;
        Lanes const wanted = record.impulse + residual * record.inverseDiagonal;
        Lanes const impulse =
            select(wanted > record.maximumImpulse, record.maximumImpulse, max(wanted, record.minimumImpulse));
        applyImpulse(record, keep(relaxes, impulse - record.impulse));
        record.impulse = select(relaxes, impulse, record.impulse);
    }

private:
    /// The lanes whose impulse is out of its bounds, or is free to move the way that the residual asks.
    LaneMask needsRelaxing(SolverConstraint const& record, Lanes residual) const
    {
        return (record.impulse < record.minimumImpulse) | (record.impulse > record.maximumImpulse) |
               ((residual < -system.tolerance) & (record.impulse > record.minimumImpulse)) |
               ((residual > system.tolerance) & (record.impulse < record.maximumImpulse));
    }
};

/// The same for the friction models that add rows, whose bounds follow the impulse of their contact.
class RelaxationWithFriction : public Relaxation {
public:
    using Relaxation::Relaxation;

    void visit(unsigned int index)
    {
        SolverConstraint& record = system.constraints[index];
        if (record.friction == notFound) {
            relax(record, measure(record));
            load = record.impulse;
            return;
        }
        SolverFriction const& friction = system.frictions[record.friction];
        Lanes const velocity = measure(record);
        Lanes const bound = friction.getCoefficient(abs(velocity), system.restVelocity) * load;
        record.maximumImpulse = select(friction.isFriction, bound, record.maximumImpulse);
        record.minimumImpulse = select(friction.isFriction, -bound, record.minimumImpulse);
        relax(record, velocity);
        load = select(friction.isFriction, load, record.impulse);
    }

private:
    /// The impulse of each lane's last row that is no friction.
    Lanes load;
};

/// `velocity += acceleration * dt`, with the components as lanes.
inline void accelerate(Vector& velocity, Vector const& acceleration, Lanes dt)
{
    (Lanes::load(velocity.getData()) + Lanes::load(acceleration.getData()) * dt).store(&velocity[0]);
}

void accelerateAll(SolverArray<SolverBodyGroup>& groups, SolverMotion* motions, float dt)
{
    for (SolverBodyGroup const& group : groups) {
        for (unsigned int lane = 0; lane < laneCount; ++lane) {
            accelerate(motions[lane].velocity, group.accelerations[lane].velocity, dt);
            accelerate(motions[lane].angularVelocity, group.accelerations[lane].angularVelocity, dt);
        }
        group.clampSpin(motions, group.isAwake);
        motions += laneCount;
    }
}

} // namespace

void SorvanicSolver::solveSystem(float dt)
{
    System const system{motions.begin(), constraints.begin(), frictions.begin(), tolerance, restVelocity};
    sweepBatches<WarmStart>(batches, constraints.begin(), system);

    // The accelerations arrive in slices between the passes, so that a stack takes up its weight little by little.
    float const slice = dt * iterationFraction;
    unsigned int iteration = 0;
    do {
        if (frictionModel == SLIDING_DIRECTION_FRICTION || frictionModel == TANGENT_BASIS_FRICTION)
            sweepBatches<RelaxationWithFriction>(batches, constraints.begin(), system);
        else
            sweepBatches<Relaxation>(batches, constraints.begin(), system);
        accelerateAll(bodyGroups, motions.begin(), slice);
    } while (++iteration < maximumIterations);
}

} // namespace tvk
