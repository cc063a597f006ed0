/*
 * Gives the solver a damper row and a spring row, each capped by the impulse that its force
 * delivers in one step. A bit mask records which rows went in, so that collectConstraints reports
 * just those.
 */
#include "rigidbody/joints/tvk_rbelasticjoint.h"

#include "rigidbody/joints/tvk_rbjointrows.h"

namespace tvk {

void RBElasticJoint::onInsert()
{
    clearActiveConstraints();
    RBBreakableJoint::onInsert();
}

void RBElasticJoint::appendBoundedRows(Direction const& axis, float stretch, float rate, float dt)
{
    if (d > 0)
        appendBoundedRow(getDamperRow(), DAMPER_ROW, axis, d * rate * dt);
    // With k = 100, a stretch of -0.02 and dt = 0.01 the product is -0.02, and appendBoundedRow
    // bounds the row by 0.02.
    if (k > 0)
        appendBoundedRow(getSpringRow(), SPRING_ROW, axis, k * stretch * dt);
}

void RBElasticJoint::appendBoundedRow(RBConstraint& row, RowBit bit, Direction const& axis, float impulse)
{
    setRowAxis(row, axis);
    setImpulseBound(row, std::fabs(impulse));
    appendRow(row);
    activeConstraints |= bit;
}

void RBElasticJoint::collectConstraints(Array<RBConstraint*>* rows)
{
    if (activeConstraints & DAMPER_ROW)
        rows->insert(&getDamperRow());
    if (activeConstraints & SPRING_ROW)
        rows->insert(&getSpringRow());
}

void RBElasticJoint::collectOwnedRows(Array<RBConstraint*>* rows)
{
    rows->insert(&getDamperRow());
    rows->insert(&getSpringRow());
}

} // namespace tvk
