// Turns bodies and rows into the solver's records. All that stays the same through the iteration is worked out here.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"

namespace tvk {
namespace {

using Side = SolverConstraint::Side;

/// A row starts from this share of its last non-zero impulse; the iterations supply the rest.
constexpr float warmStartFactor = 0.5f;
constexpr unsigned int maximumFrictionRecords = 2;

/// The velocities that one side of a row measures: linear . v + angular . w.
struct Jacobian {
    Vector linear;
    Vector angular;

    static Jacobian along(Vector const& axis) { return {axis, Vector()}; }
    static Jacobian about(Vector const& axis) { return {Vector(), axis}; }
    /// axis . (v + w x arm) = axis . v + (arm x axis) . w
    static Jacobian atPoint(Vector const& axis, Vector const& arm) { return {axis, arm.cross(axis)}; }
};

/// Returns the side's share of the diagonal, J M^-1 J^T.
float fillSide(Side& side, SolverBody const& body, Jacobian const& jacobian)
{
    Vector const angularResponse = body.inverseInertia.transform(jacobian.angular);
    // A sleeping body stands still in the iteration, so its side stays zero.
    if (body.kind != SolverBody::SLEEPING) {
        side.linear = jacobian.linear;
        side.angular = jacobian.angular;
        side.angularResponse = angularResponse;
        side.inverseMass = body.inverseMass;
        side.moves = body.kind == SolverBody::AWAKE;
    }
    return body.inverseMass * jacobian.linear.dot(jacobian.linear) + jacobian.angular.dot(angularResponse);
}

/// The last stage of building a record: its impulse, bounds and friction are already set.
void fillSides(SolverConstraint& record, SolverRecords<SolverBody> const& bodies, Jacobian const& jacobian1,
               Jacobian const& jacobian2)
{
    float const diagonal = fillSide(record.side1, bodies[record.side1.bodyIndex], jacobian1) +
                           fillSide(record.side2, bodies[record.side2.bodyIndex], jacobian2);
    if (diagonal >= FLT_MIN) {
        record.inverseDiagonal = 1 / diagonal;
    } else {
        // Neither body can respond. An impulse pinned between bounds of 0 is never relaxed.
        record.impulse = record.minimumImpulse = record.maximumImpulse = 0;
        record.staticFriction = record.dynamicFriction = 0;
    }
}

} // namespace

unsigned int SorvanicSolver::insertBody(RigidBody* body)
{
    SolverWord const word(body->getSolverData());
    if (word.isMarked())
        return word.getIndex();

    unsigned int const index = bodies.getCardinality();
    if (index >= bodies.getCapacity())
        growBodies(static_cast<int>(2 * index));
    body->setSolverData(SolverWord::marked(index));

    SolverBody& record = bodies.append({});
    record.body = body;
    record.frame = body->getFrame();
    record.velocity = body->getVelocity();
    record.angularVelocity = body->getAngularVelocity();
    record.acceleration = body->getAcceleration();
    record.angularAcceleration = body->getAngularAcceleration();
    if (body->isDynamic()) {
        record.kind = body->isActive() ? SolverBody::AWAKE : SolverBody::SLEEPING;
        record.inverseMass = 1 / body->getMass();
        record.inverseInertia = body->getInertiaTensor().getWorldTensorInverted(record.frame);
        record.setSpinBounds(spinMargin);
    }
    return index;
}

void SorvanicSolver::insertConstraint(RBConstraint* row)
{
    if (!row->getBody1()->isDynamic() && !row->getBody2()->isDynamic())
        return;
    if (row->isContactConstraint()) {
        insertContact(static_cast<RBContactConstraint*>(row));
        return;
    }

    auto const insert = [&](float desiredVelocity, Jacobian const& jacobian1, Jacobian const& jacobian2) {
        SolverConstraint& record = beginRecord(row, SolverSource::GENERAL);
        record.bias = desiredVelocity - errorReduction * row->getConstraintError();
        fillSides(record, bodies, jacobian1, jacobian2);
    };
    Vector const& axis1 = row->getAxis1();
    Vector const& axis2 = row->getAxis2();
    if (row->isPointConstraint()) {
        Point const& point = static_cast<RBPointConstraint*>(row)->getPoint();
        insert(row->getTarget(), Jacobian::atPoint(axis1, point - row->getBody1()->getOrigin()),
               Jacobian::atPoint(axis2, point - row->getBody2()->getOrigin()));
    } else if (row->isLinearConstraint()) {
        insert(-row->getTarget(), Jacobian::along(axis1), Jacobian::along(axis2));
    } else if (row->isAngularConstraint()) {
        insert(-row->getTarget(), Jacobian::about(axis1), Jacobian::about(axis2));
    } else if (row->isAngularLinearConstraint()) {
        insert(-row->getTarget(), Jacobian::about(axis1), Jacobian::along(axis2));
    }
}

/// Appends the row's record and its source, with room behind them for a contact's friction.
SolverConstraint& SorvanicSolver::beginRecord(RBConstraint* row, SolverSource::Type type)
{
    unsigned int const index = constraints.getCardinality();
    if (index + maximumFrictionRecords >= constraints.getCapacity())
        growConstraints(static_cast<int>(2 * (index + maximumFrictionRecords)));
    row->setSolverData(SolverWord::marked(index));

    SolverSource& source = sources.append({});
    source.row = row;
    source.type = type;

    SolverConstraint& record = constraints.append({});
    record.side1.bodyIndex = insertBody(row->getBody1());
    record.side2.bodyIndex = insertBody(row->getBody2());
    record.impulse = warmStartFactor * row->getMagnitude();
    record.minimumImpulse = row->getMinimumMagnitude();
    record.maximumImpulse = row->getMaximumMagnitude();
    return record;
}

void SorvanicSolver::insertContact(RBContactConstraint* row)
{
    unsigned int const index = constraints.getCardinality();
    SolverConstraint& record = beginRecord(row, SolverSource::CONTACT);
    SolverBody const& body1 = bodies[record.side1.bodyIndex];
    SolverBody const& body2 = bodies[record.side2.bodyIndex];
    Vector const& normal = row->getAxis1();

    SolverSource& source = sources[index];
    source.axis = normal;
    source.arm1 = row->getPoint() - body1.frame.getOrigin();
    source.arm2 = row->getPoint() - body2.frame.getOrigin();
    source.surfaceVelocity = row->getRelativeSurfaceVelocity();

    // No warm start has been applied yet, so these are the velocities with which the bodies arrive.
    Vector const relativeVelocity = body2.getPointVelocity(source.arm2) - body1.getPointVelocity(source.arm1);
    float const normalSpeed = normal.dot(relativeVelocity);
    float const bounce = normalSpeed < -restVelocity ? -row->getRestitution() * normalSpeed : 0.0f;
    float const separation = std::min(row->getConstraintError(), collisionEpsilon);
    record.bias = bounce + normal.dot(source.surfaceVelocity) - errorReduction * separation;
    record.staticFriction = row->getStaticFriction();
    record.dynamicFriction = row->getDynamicFriction();
    fillSides(record, bodies, Jacobian::atPoint(normal, source.arm1), Jacobian::atPoint(normal, source.arm2));

    insertFrictionRecords(index, relativeVelocity);
}

void SorvanicSolver::insertFrictionRecords(unsigned int contactIndex, Vector const& relativeVelocity)
{
    Vector const& normal = sources[contactIndex].axis;
    if (frictionModel == SLIDING_DIRECTION_FRICTION) {
        Vector const sliding = relativeVelocity - normal * relativeVelocity.dot(normal);
        float const speed = sliding.getLength();
        if (speed > SolverSource::minimumSlidingSpeed)
            insertFrictionRecord(contactIndex, sliding / speed);
    } else if (frictionModel == TANGENT_BASIS_FRICTION) {
        Direction const tangent = Direction(normal).getPerpendicular();
        if (!tangent.isZero()) {
            insertFrictionRecord(contactIndex, tangent);
            insertFrictionRecord(contactIndex, tangent.cross(normal));
        }
    }
}

/// The record has no warm start, and takes its bounds from the contact's impulse during the iteration.
void SorvanicSolver::insertFrictionRecord(unsigned int contactIndex, Vector const& tangent)
{
    SolverConstraint const& contact = constraints[contactIndex];
    SolverSource const& contactSource = sources[contactIndex];

    SolverSource& source = sources.append({});
    source.row = contactSource.row;
    source.type = SolverSource::FRICTION;
    source.axis = tangent;

    SolverConstraint& record = constraints.append({});
    record.side1.bodyIndex = contact.side1.bodyIndex;
    record.side2.bodyIndex = contact.side2.bodyIndex;
    record.normalIndex = contactIndex;
    record.bias = tangent.dot(contactSource.surfaceVelocity);
    record.staticFriction = contact.staticFriction;
    record.dynamicFriction = contact.dynamicFriction;
    fillSides(record, bodies, Jacobian::atPoint(tangent, contactSource.arm1),
              Jacobian::atPoint(tangent, contactSource.arm2));
}

void SorvanicSolver::growBodies(int capacity)
{
    bodies.grow(static_cast<unsigned int>(capacity));
}

void SorvanicSolver::growConstraints(int capacity)
{
    constraints.grow(static_cast<unsigned int>(capacity));
    sources.grow(static_cast<unsigned int>(capacity));
}

} // namespace tvk
