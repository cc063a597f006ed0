#include "rigidbody/joints/tvk_rbjointlimit.h"

namespace tvk {

namespace {

// The row engages a little short of the limit, so that a body that rests on it does not flicker in and out.
constexpr float engagingFraction = 0.99f;

} // namespace

void RBJointLimit::onInsert()
{
    employed = false;
    RBBreakableJoint::onInsert();
}

bool RBJointLimit::updateEmployed(float value, float maximum)
{
    employed = value > engagingFraction * maximum;
    return employed;
}

void RBJointLimit::collectConstraints(Array<RBConstraint*>* rows)
{
    if (employed)
        RBBreakableJoint::collectConstraints(rows);
}

} // namespace tvk
