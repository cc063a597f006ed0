/// The records that `SorvanicSolver` works on. They are the solver's own; a host has no use for them.
///
/// Rows that share no dynamic body commute exactly, so the solver works on four at a time and still gets the result of
/// taking them one by one. Consecutive rows between the same two bodies form a *run*. A *batch* holds up to four runs,
/// one in each lane, and its n-th `SolverConstraint` holds the n-th row of each:
///
///                  lane 0      lane 1      lane 2      lane 3
///     batch        floor, a    floor, b    c, d        (nobody)
///     constraint   row 0       row 3       row 7       -
///     constraint   row 1       row 4       -           -
///     constraint   row 2       -           -           -
///
/// An empty place is all zeros, which is a row that never acts. Batches come in *pairs*, 0 with 1 and 2 with 3, and the
/// two of a pair share no dynamic body either; the second may be empty.
#pragma once

#include "math/tvk_vectorlanes.h"
#include "rigidbody/tvk_sorvanicarray.h"

#include <cstdint>

namespace tvk {

class RBConstraint;
class RigidBody;

/// The index of a body record for each lane.
struct BodyIndices {
    /// The first records stand for no body. One is static and at rest, for an empty lane to read.
    static constexpr unsigned int nobody = 0;
    /// The other takes the velocities that are not to be kept, which is cheaper than a branch for each lane.
    static constexpr unsigned int discard = 1;
    static constexpr unsigned int firstBody = 2;

    unsigned int lanes[laneCount] = {};

    static BodyIndices all(unsigned int index) { return {{index, index, index, index}}; }

    unsigned int operator[](unsigned int lane) const { return lanes[lane]; }
    unsigned int& operator[](unsigned int lane) { return lanes[lane]; }
};

/// What the solver knows of one body, apart from what the iteration needs.
struct SolverBody {
    enum Kind : unsigned int {
        STATIC,  ///< Never changed, but its velocity is respected.
        AWAKE,   ///< The only kind that a solve moves.
        SLEEPING ///< Stands still in the iteration, though its mass counts in the diagonals of its rows.
    };

    /// Null once the body has been removed.
    RigidBody* body = nullptr;
    Kind kind = STATIC;
    /// The start of the pair after the last that holds this body; always 0 for a static body, which any number may
    /// share.
    unsigned int earliestBatch = 0;
    float inverseMass = 0;
    /// Where the body was when the record was made: the lever arms of its contacts reach from here. Three words, as
    /// no lanes are loaded from it.
    float origin[3] = {};
    /// The rows of the tensor, in world axes.
    Vector inverseInertia[3] = {};
};

/// The velocities of the `SolverBody` of the same index. They lie apart because every batch reads and writes them.
struct alignas(Lanes) SolverMotion {
    Vector velocity;
    Vector angularVelocity;
};

/// The velocities of four bodies, while they are worked on.
struct MotionLanes {
    VectorLanes velocity;
    VectorLanes angularVelocity;

    MotionLanes(SolverMotion const* motions, BodyIndices const& indices)
    {
        auto const &a = motions[indices[0]], &b = motions[indices[1]], &c = motions[indices[2]],
                   &d = motions[indices[3]];
        velocity = VectorLanes::gather(a.velocity, b.velocity, c.velocity, d.velocity);
        angularVelocity =
            VectorLanes::gather(a.angularVelocity, b.angularVelocity, c.angularVelocity, d.angularVelocity);
    }

    void store(SolverMotion* motions, BodyIndices const& indices) const
    {
        auto &a = motions[indices[0]], &b = motions[indices[1]], &c = motions[indices[2]], &d = motions[indices[3]];
        velocity.scatter(a.velocity, b.velocity, c.velocity, d.velocity);
        angularVelocity.scatter(a.angularVelocity, b.angularVelocity, c.angularVelocity, d.angularVelocity);
    }

    VectorLanes getPointVelocity(VectorLanes const& arm) const { return velocity + angularVelocity.cross(arm); }
};

/// How four bodies answer to an impulse.
struct MassLanes {
    Lanes inverseMass;
    MatrixLanes inverseInertia;

    MassLanes(SolverBody const* bodies, BodyIndices const& indices)
    {
        auto const &a = bodies[indices[0]], &b = bodies[indices[1]], &c = bodies[indices[2]], &d = bodies[indices[3]];
        inverseMass = Lanes(a.inverseMass, b.inverseMass, c.inverseMass, d.inverseMass);
        for (int row = 0; row < 3; ++row) {
            inverseInertia.rows[row] = VectorLanes::gather(a.inverseInertia[row], b.inverseInertia[row],
                                                           c.inverseInertia[row], d.inverseInertia[row]);
        }
    }
};

/// What the iteration does to four consecutive body records between its passes over the rows.
struct SolverBodyGroup {
    LaneMask isAwake;
    /// Linear and angular; 0 for a body that is not awake.
    SolverMotion accelerations[laneCount];
    MatrixLanes base;
    VectorLanes minimumLocalAngularVelocity;
    VectorLanes maximumLocalAngularVelocity;

    /// Lets the spin about each of a body's axes range from 0 to its present value, and `margin` beyond both.
    /// Here and below, `motions` are the group's four.
    void setSpinBounds(SolverMotion const* motions, float margin)
    {
        VectorLanes const spin = base.transformTransposed(getAngularVelocities(motions));
        VectorLanes const margins{margin, margin, margin};
        minimumLocalAngularVelocity = min(spin, VectorLanes()) - margins;
        maximumLocalAngularVelocity = max(spin, VectorLanes()) + margins;
    }

    void clampSpin(SolverMotion* motions, LaneMask applies) const
    {
        VectorLanes const angularVelocity = getAngularVelocities(motions);
        VectorLanes const spin = base.transformTransposed(angularVelocity);
        VectorLanes const clamped = min(max(spin, minimumLocalAngularVelocity), maximumLocalAngularVelocity);
        // A spin within its bounds is not turned there and back: a step rounds towards zero, so that would drain it.
        LaneMask const changes = applies & (clamped != spin);
        if (changes.any()) {
            select(changes, base.transform(clamped), angularVelocity)
                .scatter(motions[0].angularVelocity, motions[1].angularVelocity, motions[2].angularVelocity,
                         motions[3].angularVelocity);
        }
    }

private:
    static VectorLanes getAngularVelocities(SolverMotion const* motions)
    {
        return VectorLanes::gather(motions[0].angularVelocity, motions[1].angularVelocity, motions[2].angularVelocity,
                                   motions[3].angularVelocity);
    }
};

/// Up to four runs that share no dynamic body.
struct SolverBatch {
    struct Side {
        BodyIndices bodies = BodyIndices::all(BodyIndices::nobody);
        /// Where the iteration puts the new velocities: only an awake body keeps them.
        BodyIndices targets = BodyIndices::all(BodyIndices::discard);
        /// 0 for a body that is not awake.
        Lanes inverseMass;

        LaneMask getMovingLanes() const
        {
            return whereLane([&](unsigned int lane) { return targets[lane] != BodyIndices::discard; });
        }
    };

    Side side1;
    Side side2;
    /// The head of the batch's list of `SolverConstraint`s.
    unsigned int firstConstraint = notFound;
    unsigned int usedLanes = 0;
    /// Once all lanes are used: a later batch, with none but full ones on the way there.
    unsigned int nextCandidate = 0;
};

/// What the iteration needs of four rows; a direction of a contact's friction counts as a row. All kinds of row have
/// this one form: with v and w the velocities of a side's body,
///
///     c = (linear . v + angular . w) of side 2 - (linear . v + angular . w) of side 1
///
/// and an impulse p adds p * inverseMass * linear to v and p * angularResponse to w on side 2, and -p times them on
/// side 1.
struct SolverConstraint {
    struct Side {
        VectorLanes linear;
        VectorLanes angular;
        /// 0 for a body that is not awake.
        VectorLanes angularResponse;
    };

    /// The next one of the same batch.
    unsigned int next = notFound;
    /// The `SolverFriction` of the lanes, which only a record with a contact or a direction of friction has.
    unsigned int friction = notFound;
    /// A bit for each lane that holds a contact, lane 0 the lowest. It fills room that the alignment of the lanes
    /// leaves, where a mask would take 16 bytes of the friction record.
    std::uint8_t contactLanes = 0;
    /// Beside the links, because the pre-step friction reads nothing else of a record, long after it was last solved.
    Lanes impulse;
    Side side1;
    Side side2;
    /// The desired value of c.
    Lanes bias;
    /// The impulse that changes c by 1.
    Lanes inverseDiagonal;
    Lanes minimumImpulse;
    Lanes maximumImpulse;

    LaneMask getContactLanes() const
    {
        return whereLane([&](unsigned int lane) { return (contactLanes >> lane & 1) != 0; });
    }
};

/// What friction needs to know of the lanes of one `SolverConstraint`. Most scenes of joints have none, and a scene of
/// contacts needs them for every record.
struct SolverFriction {
    /// A contact that slides no faster has no sliding direction.
    static constexpr float minimumSlidingSpeed = 0.001f;

    /// The lanes that hold a direction of friction. Its contact is the last row of the lane that is not one.
    LaneMask isFriction;
    Lanes staticFriction;
    Lanes dynamicFriction;
    /// The normal of a contact, or the tangent of a direction of friction.
    VectorLanes axis;
    /// For contacts. The lever arms reach here from the bodies' origins in their records, which are half the size.
    VectorLanes point;
    /// Once the pre-step friction has read it, the impulse that it gave body 2 instead: the records are not solved
    /// again, and that impulse is all that is left to report.
    VectorLanes surfaceVelocity;

    Lanes getCoefficient(Lanes speed, Lanes restVelocity) const
    {
        return select(speed <= restVelocity, staticFriction, dynamicFriction);
    }
};

/// Where a row has gone. There is one for each row that a solve takes, in the order of the rows. A contact places its
/// directions of friction right after itself, so they follow its source with one each, whose row is the contact again:
///
///     GENERAL | CONTACT | CONTACT FRICTION | CONTACT FRICTION FRICTION | GENERAL     (one row between bars)
///
/// The sliding-direction model gives a contact one direction or none, the tangent basis two or none, and the other
/// models none. So a source needs no link to its contact, and friction takes memory only in the records that hold it
/// (`SolverConstraint::friction`). `SorvanicSolver::isFirstFrictionDirection` tells where a contact's directions begin.
struct SolverSource {
    enum Type : std::uint16_t { GENERAL, CONTACT, FRICTION };

    /// Between solves an identity only: the row may be gone.
    RBConstraint* row = nullptr;
    unsigned int constraint = 0;
    std::uint16_t lane = 0;
    Type type = GENERAL;
};

/// A contact whose bodies are still apart and would touch faster than the rest velocity. The solve only lets them close
/// the gap; the next one bounces them from where they touch, at the speed with which they got there, as long as they
/// still close as this solve left them.
struct SolverArrival {
    /// Between solves an identity only: the row may be gone, or serve another pair.
    RBConstraint const* row = nullptr;
    RigidBody const* body1 = nullptr;
    RigidBody const* body2 = nullptr;
    /// The closing speed with which the bodies reach each other, from the speed and acceleration with which they
    /// closed the gap. Negative.
    float arrivalSpeed = 0.0f;
    /// The closing speed along the normal as the solve leaves the bodies.
    float leftSpeed = 0.0f;
};

/// The word that the solver keeps in a body or a row: its record's index plus one, and a mark during the solve.
class SolverWord {
public:
    explicit SolverWord(void* data) : bits(reinterpret_cast<std::uintptr_t>(data)) {}

    static void* marked(unsigned int index) { return reinterpret_cast<void*>((std::uintptr_t{index} + 1) | mark); }
    static void* unmarked(void* data) { return reinterpret_cast<void*>(SolverWord(data).bits & indexMask); }

    bool isMarked() const { return (bits & mark) != 0; }
    /// `notFound` for a body or row that has had no record.
    unsigned int getIndex() const { return static_cast<unsigned int>(bits & indexMask) - 1; }

private:
    static constexpr std::uintptr_t mark = std::uintptr_t{1} << 31;
    static constexpr std::uintptr_t indexMask = (std::uintptr_t{1} << 27) - 1;

    std::uintptr_t bits = 0;
};

} // namespace tvk
