/// The records that `SorvanicSolver` works on. They are the solver's own; a host has no use for them.
#pragma once

#include "math/tvk_frame.h"
#include "math/tvk_inertiatensor.h"
#include "tvk_sequence.h"

#include <algorithm>
#include <cstdint>

namespace tvk {

class RBConstraint;
class RigidBody;

/// What the solver knows of one body.
struct SolverBody {
    enum Kind : unsigned int {
        STATIC,  ///< Never changed, but its velocity is respected.
        AWAKE,   ///< The only kind that a solve moves.
        SLEEPING ///< Stands still in the iteration, though its mass counts in the diagonals of its rows.
    };

    Vector velocity;
    Vector angularVelocity;
    Vector acceleration;
    Vector angularAcceleration;
    Vector minimumLocalAngularVelocity;
    Vector maximumLocalAngularVelocity;
    Frame frame;
    Kind kind = STATIC;
    float inverseMass = 0;
    /// In world axes.
    InertiaTensor inverseInertia;
    /// Null once the body has been removed.
    RigidBody* body = nullptr;

    Vector getPointVelocity(Vector const& arm) const { return velocity + angularVelocity.cross(arm); }

    /// Lets the spin about each of the body's axes range from 0 to its present value, and `margin` beyond both.
    void setSpinBounds(float margin)
    {
        Vector const spin = frame.transformToLocal(angularVelocity);
        for (int axis = 0; axis < 3; ++axis) {
            minimumLocalAngularVelocity.set(axis, std::min(spin.get(axis), 0.0f) - margin);
            maximumLocalAngularVelocity.set(axis, std::max(spin.get(axis), 0.0f) + margin);
        }
    }

    void clampSpin()
    {
        Vector const spin = frame.transformToLocal(angularVelocity);
        auto const bounded = [&](int axis) {
            return std::min(std::max(spin.get(axis), minimumLocalAngularVelocity.get(axis)),
                            maximumLocalAngularVelocity.get(axis));
        };
        Vector const clamped(bounded(0), bounded(1), bounded(2));
        // A spin within its bounds is not turned there and back: a step rounds towards zero, so that would drain it.
        if (clamped != spin)
            angularVelocity = frame.transformToParent(clamped);
    }
};

/// What the iteration needs of one row, or of one direction of a contact's friction. All kinds of row have this one
/// form: with v and w the velocities of a side's body,
///
///     c = (linear . v + angular . w) of side 2 - (linear . v + angular . w) of side 1
///
/// and an impulse p adds p * inverseMass * linear to v and p * angularResponse to w on side 2, and -p times them on
/// side 1.
struct SolverConstraint {
    struct Side {
        Vector linear;
        Vector angular;
        Vector angularResponse;
        float inverseMass = 0;
        unsigned int bodyIndex = 0;
        /// True for an awake body. No other is ever written to, so rows that share no awake body commute exactly.
        bool moves = false;
    };

    Side side1;
    Side side2;
    /// The desired value of c.
    float bias = 0;
    /// The impulse that changes c by 1.
    float inverseDiagonal = 0;
    float impulse = 0;
    float minimumImpulse = 0;
    float maximumImpulse = 0;
    // For contacts and their friction records.
    float staticFriction = 0;
    float dynamicFriction = 0;
    /// For a friction record, the index of its contact's record; `notFound` for all others.
    unsigned int normalIndex = notFound;

    bool isFriction() const { return normalIndex != notFound; }
};

/// What goes with the `SolverConstraint` of the same index and is of no use to the iteration.
struct SolverSource {
    enum Type : unsigned int { GENERAL, CONTACT, FRICTION };

    /// A contact that slides no faster has no sliding direction.
    static constexpr float minimumSlidingSpeed = 0.001f;

    /// Between solves an identity only: the row may be gone.
    RBConstraint* row = nullptr;
    Type type = GENERAL;
    /// The normal of a contact, or the tangent of a friction record.
    Vector axis;
    // For contacts.
    Vector arm1;
    Vector arm2;
    Vector surfaceVelocity;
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

/// An array of records that takes each of its blocks under one memory tag.
template <class Record>
class SolverRecords : public Sequence<Record> {
public:
    explicit SolverRecords(wchar_t const* tag) : Sequence<Record>(initialCapacity, tag), tag(tag) {}

    /// There must be room.
    Record& append(Record const& record)
    {
        TVK_ASSERT(this->count < this->capacity);
        return *::new (static_cast<void*>(this->data + this->count++)) Record(record);
    }

    void grow(unsigned int slots)
    {
        auto* const block = static_cast<Record*>(allocateStorage(slots, sizeof(Record), tag));
        moveElements(block, this->data, this->count);
        MemoryManager::deallocate(this->data);
        this->data = block;
        this->capacity = slots;
    }

private:
    static constexpr unsigned int initialCapacity = 64;

    wchar_t const* tag = nullptr;
};

} // namespace tvk
