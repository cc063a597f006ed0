#pragma once

#include "core/tvk_event.h"
#include "foundation/tvk_array.h"

namespace tvk {

class RBConstraint;
class RigidBody;

/// The step's rows are about to be solved. The handler may edit them and their list, and may remove bodies and joints.
/// The event lives only for the call.
class TVK_API RBSolveConstraintsEvent : public Event {
    TVK_ITEM(RBSolveConstraintsEvent, Event, 2022)

public:
    RBSolveConstraintsEvent() = default;
    RBSolveConstraintsEvent(Array<RBConstraint*>* rows, Item* solver) : constraints(rows), source(solver) {}

    /// The module's own list, not a copy.
    Array<RBConstraint*>& getConstraints() { return *constraints; }
    Array<RBConstraint*> const& getConstraints() const { return *constraints; }
    /// The module or the body whose handler is being called.
    Item* getSource() const { return source; }

    /// Appends to `rows` the rows of the list that act on `body`.
    void getAllConstraints(RigidBody* body, Array<RBConstraint*>* rows) const;
    /// Appends to `rows` the rows of the body's active collision detectors, whether or not they are in the list.
    void getContactConstraints(RigidBody* body, Array<RBConstraint*>* rows) const;
    /// Appends to `rows` the rows of the body's active joints, whether or not they are in the list.
    void getJointConstraints(RigidBody* body, Array<RBConstraint*>* rows) const;

private:
    Array<RBConstraint*>* constraints = nullptr;
    Item* source = nullptr;
};

} // namespace tvk
