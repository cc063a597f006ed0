#pragma once

#include "rigidbody/tvk_rbsolver.h"
#include "rigidbody/tvk_sorvanicrecords.h"

namespace tvk {

class RBContactConstraint;

/// Sequential impulses (projected Gauss-Seidel on velocities), with a fixed number of iterations and a warm start.
///
/// The solver keeps state from step to step, some of it in the bodies and rows: none of them may be given to two
/// solvers.
class TVK_API SorvanicSolver : public RBSolver {
    TVK_ALLOCATED(SorvanicSolver)

public:
    enum FrictionModel : unsigned int {
        NO_FRICTION,
        /// One more row for each contact that slides, along the sliding direction.
        SLIDING_DIRECTION_FRICTION,
        /// Two more rows for each contact, along two tangents: the firmest grip, at the highest cost.
        TANGENT_BASIS_FRICTION,
        /// No more rows: one impulse for each contact before the solve, bounded by its load in the step before.
        PRESTEP_FRICTION
    };

    SorvanicSolver() = default;
    SorvanicSolver(FrictionModel frictionModel, unsigned int maximumIterations, float tolerance);
    /// Copying takes the settings, and neither the module nor anything of the last solve.
    SorvanicSolver(SorvanicSolver const& other);
    SorvanicSolver& operator=(SorvanicSolver const& other);

    FrictionModel getFrictionModel() const { return frictionModel; }
    void setFrictionModel(FrictionModel model) { frictionModel = model; }
    /// At least 1. Every solve runs them all.
    unsigned int getMaximumIterations() const { return maximumIterations; }
    void setMaximumIterations(unsigned int iterations);
    /// The error in velocity within which a row is left alone.
    float getTolerance() const { return tolerance; }
    void setTolerance(float velocity) { tolerance = velocity; }
    /// The rate, per second, at which an error in position becomes a correcting velocity.
    float getErrorReduction() const { return errorReduction; }
    void setErrorReduction(float rate) { errorReduction = rate; }
    /// The angle, in radians, by which one step may turn a body about each of its axes beyond what its spin at the
    /// start of the step would.
    float getRotationEpsilon() const { return rotationEpsilon; }
    void setRotationEpsilon(float angle) { rotationEpsilon = angle; }

    void solve(Set<RigidBody*> const* bodySet, Array<RBConstraint*> const* rows, float dt) override;
    void bodyRemoved(RigidBody* body) override;

private:
    // tvk_sorvanicsolver.cpp
    void applySolution();
    void storeImpulses();
    void storeFriction(unsigned int contactIndex);
    void createDBGInformation() {}

    // tvk_sorvanicsetup.cpp
    unsigned int insertBody(RigidBody* body);
    void insertConstraint(RBConstraint* row);
    void insertContact(RBContactConstraint* row);
    void insertFrictionRecords(unsigned int contactIndex, Vector const& relativeVelocity);
    void insertFrictionRecord(unsigned int contactIndex, Vector const& tangent);
    SolverConstraint& beginRecord(RBConstraint* row, SolverSource::Type type);
    void growBodies(int capacity);
    void growConstraints(int capacity);

    // tvk_sorvaniciteration.cpp
    void solveSystem(float dt);

    // tvk_sorvanicprestep.cpp
    void applyPrestepFriction(Array<RBConstraint*> const& rows);
    void reportPrestepFriction(Array<RBConstraint*> const& rows) const;

    // The records stay from one solve to the next, whose pre-step friction reads them.
    SolverRecords<SolverBody> bodies{L"Sorvanic/SolverBody"};
    SolverRecords<SolverConstraint> constraints{L"Sorvanic/SolverConstraint"};
    SolverRecords<SolverSource> sources{L"Sorvanic/SolverConstraint"};
    /// The pre-step friction impulse on body 2 of each record of the last solve.
    Array<Vector> frictionImpulses;

    FrictionModel frictionModel = PRESTEP_FRICTION;
    float tolerance = 0.01f;
    unsigned int maximumIterations = 20;
    float iterationFraction = 1.0f / static_cast<float>(maximumIterations);
    float errorReduction = 20;
    float rotationEpsilon = 0.04f;

    // Refreshed at the start of each solve.
    float restVelocity = 0;
    float collisionEpsilon = 0;
    float spinMargin = 0;
};

} // namespace tvk
