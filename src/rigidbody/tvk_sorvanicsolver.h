#pragma once

#include "math/tvk_vector.h"
#include "rigidbody/tvk_rbsolver.h"
#include "rigidbody/tvk_sorvanicarray.h"

namespace tvk {

class RBContactConstraint;
struct SolverArrival;
struct SolverBatch;
struct SolverBody;
struct SolverBodyGroup;
struct SolverConstraint;
struct SolverFriction;
struct SolverMotion;
struct SolverSource;
struct VectorLanes;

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

    SorvanicSolver();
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
    void setTolerance(float velocity);
    /// The rate, per second, at which an error in position becomes a correcting velocity.
    float getErrorReduction() const { return errorReduction; }
    void setErrorReduction(float rate);
    /// The angle, in radians, by which one step may turn a body about each of its axes beyond what its spin at the
    /// start of the step would.
    float getRotationEpsilon() const { return rotationEpsilon; }
    void setRotationEpsilon(float angle);

    void solve(Set<RigidBody*> const* bodySet, Array<RBConstraint*> const* rows, float dt) override;
    void bodyRemoved(RigidBody* body) override;

private:
    /// The rows between one pair of bodies that are being placed.
    struct Run {
        RigidBody const* body1 = nullptr;
        RigidBody const* body2 = nullptr;
        unsigned int batch = 0;
        unsigned int lane = 0;
        /// Where its last row went.
        unsigned int constraint = notFound;
    };

    // tvk_sorvanicsolver.cpp
    void clearRecords();
    /// Makes room for `capacity` body records (with their motions and groups), or for the sources of `capacity` rows.
    void growBodies(int capacity);
    void growConstraints(int capacity);
    void applySolution(float dt);
    void storeImpulses();
    /// Whether the source at `index`, which is a direction of friction, is its contact's first.
    bool isFirstFrictionDirection(unsigned int index) const;
    void storeFriction(RBContactConstraint& row, unsigned int firstDirection);
    void createDBGInformation() {}

    // tvk_sorvanicsetup.cpp
    unsigned int appendBodyRecord();
    unsigned int insertBody(RigidBody* body);
    void insertConstraint(RBConstraint* row);
    void insertContact(RBContactConstraint* row);
    bool turnsABody(RBContactConstraint const& row, Vector const& arm1, Vector const& arm2) const;
    float getMovingContactBias(RBContactConstraint const& row, bool isApart, Vector const& arm1, Vector const& arm2);
    float getBounce(RBContactConstraint const& row, float normalSpeed) const;
    SolverArrival const* findArrival(RBContactConstraint const& row) const;
    static bool closesAsLeft(SolverArrival const& arrival, float normalSpeed);
    void beginArrivals();
    void finishArrivals();
    void insertFrictionRecords(RBContactConstraint* row);
    void insertFrictionRecord(RBContactConstraint* row, Vector const& tangent);
    SolverSource& beginRecord(RBConstraint* row);
    SolverFriction& getFriction(SolverSource const& source);
    void setSpinBounds();
    void completeRecords();

    // tvk_sorvanicschedule.cpp
    SolverSource& place(RBConstraint* row);
    void beginRun(RigidBody* body1, RigidBody* body2);
    unsigned int findOpenBatch(unsigned int earliest);

    // tvk_sorvaniciteration.cpp
    void solveSystem(float dt);

    // tvk_sorvanicprestep.cpp
    void applyPrestepFriction(Array<RBConstraint*> const& rows);
    void refreshVelocities();
    void storeVelocities();
    void reportPrestepFriction(Array<RBConstraint*> const& rows) const;

    static constexpr wchar_t const* bodyTag = L"Sorvanic/SolverBody";
    static constexpr wchar_t const* constraintTag = L"Sorvanic/SolverConstraint";

    // The records (tvk_sorvanicrecords.h) stay from one solve to the next, whose pre-step friction reads them.
    SolverArray<SolverBody> bodies{bodyTag};
    SolverArray<SolverMotion> motions{bodyTag};
    SolverArray<SolverBodyGroup> bodyGroups{bodyTag};
    SolverArray<SolverBatch> batches{constraintTag};
    SolverArray<SolverConstraint> constraints{constraintTag};
    SolverArray<SolverFriction> frictions{constraintTag};
    SolverArray<SolverSource> sources{constraintTag};
    /// Those of this solve, and those of the last in the order of their rows' addresses.
    SolverArray<SolverArrival> arrivals{constraintTag};
    SolverArray<SolverArrival> lastArrivals{constraintTag};
    Run run;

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
    float timeStep = 0;
};

} // namespace tvk
