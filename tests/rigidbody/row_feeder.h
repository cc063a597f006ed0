#pragma once

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "support/world.h"

#include <functional>
#include <vector>

namespace test {

/// Stands in for joints and detectors: in every step it calls `refresh`, then hands the module its rows.
class RowFeeder : public tvk::Module {
public:
    RowFeeder(World& world, std::vector<tvk::RBConstraint*> rows) : rows(std::move(rows)), world(world) {}

    std::vector<tvk::RBConstraint*> rows;
    std::function<void()> refresh;

protected:
    void beforeInteract(float /*dt*/) override
    {
        if (refresh)
            refresh();
        for (tvk::RBConstraint* row : rows)
            world.module->insertConstraint(row);
    }

private:
    World& world;
};

inline RowFeeder* feed(World& world, std::vector<tvk::RBConstraint*> rows)
{
    return world.add<RowFeeder>(world, std::move(rows));
}

template <class Row>
Row makeRow(tvk::RigidBody* body1, tvk::RigidBody* body2, tvk::Vector const& axis)
{
    Row row;
    row.setBody1(body1);
    row.setBody2(body2);
    row.setAxis1(axis);
    row.setAxis2(axis);
    return row;
}

/// `ground` carries `body` at the body's origin, so that the contact does not turn it.
inline tvk::RBContactConstraint makeSupport(tvk::RigidBody* ground, tvk::RigidBody* body, float friction = 0)
{
    auto row = makeRow<tvk::RBContactConstraint>(ground, body, {0, 1, 0});
    row.setPoint(body->getOrigin());
    row.setStaticFriction(friction);
    row.setDynamicFriction(friction);
    return row;
}

} // namespace test
