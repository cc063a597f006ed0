#pragma once

#include "foundation/tvk_array.h"
#include "rigidbody/tvk_rbconstraint.h"

namespace tvk {

class RigidBody;

/// The rows of the last solve, less those that have since left or lost a body.
///
/// Searching the list at each departure would make tearing down a level quadratic. So departures are only noted, and
/// are struck out together when the list is next read; by then the rows may be freed, and are never looked into.
class TVK_API RBSolvedRows {
public:
    void clear();
    /// Makes room for `count` rows in all. A step refills the list, so its capacity follows the most rows that a step
    /// has had, rather than doubling.
    void reserve(unsigned int count);
    void append(RBConstraint* row)
    {
        if (rows.getCardinality() == rows.getCapacity())
            reserve(rows.getCardinality() + 1);
        rows.insert(row);
        bodies.insert({row->getBody1(), row->getBody2()});
    }
    void forget(RBConstraint const* row) { noteDeparture(row); }
    void forgetRowsOf(RigidBody const* body) { noteDeparture(body); }

    Array<RBConstraint*> const& get();

private:
    struct BodyPair {
        RigidBody const* body1;
        RigidBody const* body2;
    };

    void noteDeparture(void const* rowOrBody);
    void strikeOutDeparted();

    Array<RBConstraint*> rows;
    /// The bodies of the row of the same index.
    Array<BodyPair> bodies;
    Array<void const*> departed;
};

} // namespace tvk
