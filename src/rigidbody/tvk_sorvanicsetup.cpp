// Turns bodies and rows into the solver's records. All that stays the same through the iteration is worked out here:
// first lane by lane, as the rows arrive, then for four rows at a time.
#include "rigidbody/tvk_sorvanicsolver.h"

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_sorvanicrecords.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace tvk {
namespace {

using Side = SolverConstraint::Side;

/// A row starts from this share of its last non-zero impulse; the iterations supply the rest.
constexpr float warmStartFactor = 0.5f;

/// The velocities that one side of a row measures: linear . v + angular . w.
struct Jacobian {
    Vector linear;
    Vector angular;

    static Jacobian along(Vector const& axis) { return {axis, Vector()}; }
    static Jacobian about(Vector const& axis) { return {Vector(), axis}; }
    /// axis . (v + w x arm) = axis . v + (arm x axis) . w
    static Jacobian atPoint(Vector const& axis, Vector const& arm) { return {axis, arm.cross(axis)}; }
};

inline void setEquation(SolverConstraint& record, unsigned int lane, float bias, Jacobian const& jacobian1,
                        Jacobian const& jacobian2)
{
    record.bias.set(lane, bias);
    record.side1.linear.set(lane, jacobian1.linear);
    record.side1.angular.set(lane, jacobian1.angular);
    record.side2.linear.set(lane, jacobian2.linear);
    record.side2.angular.set(lane, jacobian2.angular);
}

inline void setFriction(SolverFriction& friction, unsigned int lane, RBContactConstraint const& row, Vector const& axis)
{
    friction.staticFriction.set(lane, row.getStaticFriction());
    friction.dynamicFriction.set(lane, row.getDynamicFriction());
    friction.axis.set(lane, axis);
}

/// A push at a contact that stops the bodies' closing speed v turns each by an angular velocity that moves its points,
/// out as far as the contact, at up to a share of v. Below this share, the most that a step at 30 m/s moves them is
/// half the collision margin, within which their own contacts are there to catch them.
constexpr float turningShare = 0.02f;

/// Of the speed at which a push along `normal` at the end of `arm` stops the bodies' closing, the share at which it
/// moves the body's points out to the push: |I^-1 (arm x n)| |arm| / diagonal.
inline float getTurningShare(SolverBody const& body, Vector const& arm, Vector const& normal, float diagonal)
{
    Vector const lever = arm.cross(normal);
    Vector const spin(body.inverseInertia[0].dot(lever), body.inverseInertia[1].dot(lever),
                      body.inverseInertia[2].dot(lever));
    return diagonal > 0 ? spin.getLength() * arm.getLength() / diagonal : 0.0f;
}

/// Works out the side's response, and returns its share of the diagonal, J M^-1 J^T.
inline Lanes completeSide(Side& side, MassLanes const& mass, LaneMask moves)
{
    VectorLanes const response = mass.inverseInertia.transform(side.angular);
    side.angularResponse = keep(moves, response);
    return mass.inverseMass * side.linear.dot(side.linear) + side.angular.dot(response);
}

Side keep(LaneMask mask, Side const& side)
{
    return {keep(mask, side.linear), keep(mask, side.angular), keep(mask, side.angularResponse)};
}

/// Makes an empty place of each lane outside the mask.
void keepRows(LaneMask mask, SolverConstraint& record, SolverFriction* friction)
{
    record.side1 = keep(mask, record.side1);
    record.side2 = keep(mask, record.side2);
    for (Lanes* field : {&record.inverseDiagonal, &record.impulse, &record.minimumImpulse, &record.maximumImpulse})
        *field = keep(mask, *field);
    if (friction)
        friction->isFriction = friction->isFriction & mask;
}

/// The two sides of a batch work on separate copies of their bodies' velocities, and side 2's are stored last. So a row
/// between a body and itself acts through side 2 alone, with the difference of the two.
void foldSides(LaneMask sameBody, SolverConstraint& record)
{
    Side const side1 = keep(sameBody, record.side1);
    record.side2.linear -= side1.linear;
    record.side2.angular -= side1.angular;
    record.side2.angularResponse -= side1.angularResponse;
    record.side1 = keep(!sameBody, record.side1);
    // Its friction on the body would cancel.
    for (unsigned int lane = 0; lane < laneCount; ++lane) {
        if (sameBody[lane])
            record.contactLanes &= static_cast<std::uint8_t>(~(1u << lane));
    }
}

} // namespace

unsigned int SorvanicSolver::appendBodyRecord()
{
    unsigned int const index = bodies.getCardinality();
    growBodies(static_cast<int>(index) + 1);
    bodies.append();
    // So that the last group has all of its own.
    if (index % laneCount == 0) {
        bodyGroups.append();
        for (unsigned int lane = 0; lane < laneCount; ++lane)
            motions.append();
    }
    return index;
}

unsigned int SorvanicSolver::insertBody(RigidBody* body)
{
    SolverWord const word(body->getSolverData());
    if (word.isMarked())
        return word.getIndex();

    unsigned int const index = appendBodyRecord();
    body->setSolverData(SolverWord::marked(index));
    SolverBody& record = bodies[index];
    record.body = body;
    Point const& origin = body->getOrigin();
    record.origin[0] = origin.getX();
    record.origin[1] = origin.getY();
    record.origin[2] = origin.getZ();
    motions[index] = {body->getVelocity(), body->getAngularVelocity()};
    if (!body->isDynamic())
        return index;

    record.kind = body->isActive() ? SolverBody::AWAKE : SolverBody::SLEEPING;
    TVK_ASSERT(body->getMass() > 0);
    record.inverseMass = 1 / body->getMass();
    Matrix const inverseInertia = body->getInertiaTensor().getWorldTensorInverted(body->getFrame()).getMatrix();
    for (int row = 0; row < 3; ++row)
        record.inverseInertia[row] = inverseInertia.getRowVector(row);

    SolverBodyGroup& group = bodyGroups[index / laneCount];
    unsigned int const lane = index % laneCount;
    group.base.set(lane, body->getBase());
    if (record.kind == SolverBody::AWAKE) {
        group.isAwake.include(lane);
        group.accelerations[lane] = {body->getAcceleration(), body->getAngularAcceleration()};
    } else {
        // A body that the host has stopped in mid-motion still has its velocities.
        motions[index] = SolverMotion();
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
        SolverSource const& source = beginRecord(row);
        float const bias = desiredVelocity - errorReduction * row->getConstraintError();
        setEquation(constraints[source.constraint], source.lane, bias, jacobian1, jacobian2);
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

/// Gives the row a place, with its warm start and its bounds.
SolverSource& SorvanicSolver::beginRecord(RBConstraint* row)
{
    row->setSolverData(SolverWord::marked(sources.getCardinality()));
    SolverSource& source = place(row);
    SolverConstraint& record = constraints[source.constraint];
    record.impulse.set(source.lane, warmStartFactor * row->getMagnitude());
    record.minimumImpulse.set(source.lane, row->getMinimumMagnitude());
    record.maximumImpulse.set(source.lane, row->getMaximumMagnitude());
    return source;
}

/// Of the closing speed that a solve leaves for an arrival, the share and the part that the next may find changed by
/// rounding and by a normal that turns a little as the bodies move. A change beyond them is not the bodies' own.
constexpr float keptSpeedShare = 1e-2f;
constexpr float keptSpeedMargin = 1e-3f;
/// Bodies count as touching within this share of the collision margin, which covers the rounding of their gap far from
/// the origin.
constexpr float touchingShare = 0.1f;

/// The normal velocity that a contact which may bounce, or close its gap in the step, asks for beside its surface's.
/// The bodies still have the velocities with which they arrive. A bounce begins where they touch: bodies that are still
/// apart and would touch faster than the rest velocity may only close the gap in this step, and part again in the next.
/// Whether the bodies of an arrival close at least as fast as the last solve left them.
bool SorvanicSolver::closesAsLeft(SolverArrival const& arrival, float normalSpeed)
{
    return normalSpeed <= arrival.leftSpeed - keptSpeedShare * arrival.leftSpeed + keptSpeedMargin;
}

/// Whether the contact's push turns either body so much that the body's other points may come on faster than their own
/// contacts foresaw. A push through the centres of the bodies that move, as a ball's, turns neither; one at a heavy
/// body's side by a light one turns it little.
bool SorvanicSolver::turnsABody(RBContactConstraint const& row, Vector const& arm1, Vector const& arm2) const
{
    SolverBody const& body1 = bodies[SolverWord(row.getBody1()->getSolverData()).getIndex()];
    SolverBody const& body2 = bodies[SolverWord(row.getBody2()->getSolverData()).getIndex()];
    Vector const& normal = row.getAxis1();
    auto const angularShare = [&](SolverBody const& body, Vector const& arm) {
        Vector const lever = arm.cross(normal);
        return lever.dot(Vector(body.inverseInertia[0].dot(lever), body.inverseInertia[1].dot(lever),
                                body.inverseInertia[2].dot(lever)));
    };
    float const diagonal =
        body1.inverseMass + body2.inverseMass + angularShare(body1, arm1) + angularShare(body2, arm2);
    return getTurningShare(body1, arm1, normal, diagonal) > turningShare ||
           getTurningShare(body2, arm2, normal, diagonal) > turningShare;
}

/// A contact that is apart and arrives faster than the rest velocity closes freely in this step, unless its push turns
/// a body: whether it does is asked only of such a contact, since most contacts rest.
float SorvanicSolver::getMovingContactBias(RBContactConstraint const& row, bool isApart, Vector const& arm1,
                                           Vector const& arm2)
{
    float const separation = row.getConstraintError();
    float const normalSpeed = row.getAxis1().dot(row.getRelativeVelocity());
    if (isApart) {
        // Over the gap s the bodies' closing acceleration a adds to their closing speed v: v'^2 = v^2 + 2 a s. Whether
        // they bounce depends on the speed at which they touch.
        Vector const& normal = row.getAxis1();
        float const closingAcceleration =
            normal.dot(row.getBody1()->getAcceleration() - row.getBody2()->getAcceleration());
        float arrivalSpeed =
            std::sqrt(std::max(square(std::min(normalSpeed, 0.0f)) + 2 * closingAcceleration * separation, 0.0f));
        // Bodies that the last solve left still closing fast, as they close now, have not yet touched: other contacts
        // took some of their speed while the gap closed. They arrive as they came.
        SolverArrival const* const last = findArrival(row);
        if (last && last->leftSpeed < -restVelocity && closesAsLeft(*last, normalSpeed))
            arrivalSpeed = std::max(arrivalSpeed, -last->arrivalSpeed);
        if (arrivalSpeed > restVelocity && !turnsABody(row, arm1, arm2)) {
            arrivals.reserve(arrivals.getCardinality() + 1, 16);
            arrivals.append() = {&row, row.getBody1(), row.getBody2(), -arrivalSpeed, normalSpeed};
            return -separation / timeStep;
        }
    }
    return getBounce(row, normalSpeed) - errorReduction * std::min(separation, collisionEpsilon);
}

/// The speed at which the contact is to part. Any contact parts at the restitution times the speed with which it
/// closes now. Bodies that arrived in the last solve and still close as it left them part as bodies that touched at
/// the speed of their arrival v would: a step adds the acceleration a before it moves the bodies, so that those which
/// leave at u rise as far as they would from (u + a dt / 2) in one go, and they leave at e v - a dt / 2. Where that
/// would give them more energy than they brought, at e near 1, they leave at v - a dt, with no more. The acceleration's
/// last slice comes after the last pass, and the bias leaves it out.
float SorvanicSolver::getBounce(RBContactConstraint const& row, float normalSpeed) const
{
    float const restitution = row.getRestitution();
    if (restitution == 0.0f)
        return 0.0f;
    float const bounce = normalSpeed < -restVelocity ? -restitution * normalSpeed : 0.0f;
    SolverArrival const* const arrival =
        row.getConstraintError() <= touchingShare * collisionEpsilon ? findArrival(row) : nullptr;
    if (!arrival || !closesAsLeft(*arrival, normalSpeed))
        return bounce;
    // Either body may be held by contacts of its own, which take its acceleration: the most with which the bodies may
    // close takes the most off.
    Vector const& normal = row.getAxis1();
    float const pulled1 = normal.dot(row.getBody1()->getAcceleration());
    float const pulled2 = normal.dot(row.getBody2()->getAcceleration());
    float const closingAcceleration = std::max({pulled1 - pulled2, pulled1, -pulled2});
    float const lastSlice = timeStep * iterationFraction;
    float const arrivalSpeed = -arrival->arrivalSpeed;
    float const answer = std::min(restitution * arrivalSpeed - closingAcceleration * (0.5f * timeStep - lastSlice),
                                  arrivalSpeed - closingAcceleration * (timeStep - lastSlice));
    return std::max(bounce, answer);
}

void SorvanicSolver::insertContact(RBContactConstraint* row)
{
    SolverSource& source = beginRecord(row);
    source.type = SolverSource::CONTACT;
    unsigned int const lane = source.lane;

    Vector const normal = row->getAxis1();
    Vector const arm1 = row->getPoint() - row->getBody1()->getOrigin();
    Vector const arm2 = row->getPoint() - row->getBody2()->getOrigin();
    Vector const surfaceVelocity = row->getRelativeSurfaceVelocity();
    // A contact that is apart closes freely only if its push turns neither body, as a ball's does: a push that turns a
    // body brings its other points on faster than their own early contacts foresaw. Any other closes no faster than
    // the rate of correction lets it, and most contacts rest.
    float const separation = row->getConstraintError();
    bool const isApart = separation > 0 && timeStep > 0;
    float const bias =
        (isApart || row->getRestitution() != 0 ? getMovingContactBias(*row, isApart, arm1, arm2)
                                               : -errorReduction * std::min(separation, collisionEpsilon)) +
        normal.dot(surfaceVelocity);
    SolverConstraint& record = constraints[source.constraint];
    setEquation(record, lane, bias, Jacobian::atPoint(normal, arm1), Jacobian::atPoint(normal, arm2));
    record.contactLanes |= static_cast<std::uint8_t>(1u << lane);

    SolverFriction& friction = getFriction(source);
    setFriction(friction, lane, *row, normal);
    friction.point.set(lane, row->getPoint());
    friction.surfaceVelocity.set(lane, surfaceVelocity);

    insertFrictionRecords(row);
}

/// The arrival of the contact in the last solve, if its row served the same bodies then.
SolverArrival const* SorvanicSolver::findArrival(RBContactConstraint const& row) const
{
    if (lastArrivals.getCardinality() == 0)
        return nullptr;
    auto const* const begin = &lastArrivals[0];
    auto const* const end = begin + lastArrivals.getCardinality();
    auto const* const found =
        std::lower_bound(begin, end, &row, [](SolverArrival const& arrival, RBConstraint const* key) {
            return std::less<RBConstraint const*>()(arrival.row, key);
        });
    // A row that its detector gave back may serve another pair by now.
    bool const isSameContact =
        found != end && found->row == &row && found->body1 == row.getBody1() && found->body2 == row.getBody2();
    return isSameContact ? found : nullptr;
}

/// Hands this solve the arrivals of the last, in an order in which it can find them.
void SorvanicSolver::beginArrivals()
{
    lastArrivals.clear();
    if (arrivals.getCardinality() == 0)
        return;
    lastArrivals.reserve(arrivals.getCardinality());
    for (SolverArrival const& arrival : arrivals) {
        if (arrival.row)
            lastArrivals.append() = arrival;
    }
    std::sort(lastArrivals.begin(), lastArrivals.end(), [](SolverArrival const& a, SolverArrival const& b) {
        return std::less<RBConstraint const*>()(a.row, b.row);
    });
    arrivals.clear();
}

/// Notes how each arrival's bodies close once the solve is done: a push along the normal through their centres leaves
/// their spin out of it.
void SorvanicSolver::finishArrivals()
{
    for (SolverArrival& arrival : arrivals)
        arrival.leftSpeed = arrival.row->getAxis1().dot(arrival.body2->getVelocity() - arrival.body1->getVelocity());
}

void SorvanicSolver::insertFrictionRecords(RBContactConstraint* row)
{
    Vector const& normal = row->getAxis1();
    if (frictionModel == SLIDING_DIRECTION_FRICTION) {
        Vector const relativeVelocity = row->getRelativeVelocity();
        Vector const sliding = relativeVelocity - normal * relativeVelocity.dot(normal);
        float const speed = sliding.getLength();
        if (speed > SolverFriction::minimumSlidingSpeed)
            insertFrictionRecord(row, sliding / speed);
    } else if (frictionModel == TANGENT_BASIS_FRICTION) {
        Direction const tangent = Direction(normal).getPerpendicular();
        if (!tangent.isZero()) {
            insertFrictionRecord(row, tangent);
            insertFrictionRecord(row, tangent.cross(normal));
        }
    }
}

/// The record has no warm start, and takes its bounds from the contact's impulse during the iteration.
void SorvanicSolver::insertFrictionRecord(RBContactConstraint* row, Vector const& tangent)
{
    SolverSource& source = place(row);
    source.type = SolverSource::FRICTION;
    setEquation(constraints[source.constraint], source.lane, tangent.dot(row->getRelativeSurfaceVelocity()),
                Jacobian::atPoint(tangent, row->getPoint() - row->getBody1()->getOrigin()),
                Jacobian::atPoint(tangent, row->getPoint() - row->getBody2()->getOrigin()));

    SolverFriction& friction = getFriction(source);
    setFriction(friction, source.lane, *row, tangent);
    friction.isFriction.include(source.lane);
}

/// The friction record of the source's lanes; the first of their lanes to need one makes it.
SolverFriction& SorvanicSolver::getFriction(SolverSource const& source)
{
    unsigned int& index = constraints[source.constraint].friction;
    if (index == notFound) {
        frictions.reserve(frictions.getCardinality() + 1);
        index = frictions.getCardinality();
        frictions.append();
    }
    return frictions[index];
}

void SorvanicSolver::setSpinBounds()
{
    for (unsigned int group = 0; group < bodyGroups.getCardinality(); ++group)
        bodyGroups[group].setSpinBounds(&motions[group * laneCount], spinMargin);
}

/// Adds all that depends on the masses.
void SorvanicSolver::completeRecords()
{
    for (SolverBatch& batch : batches) {
        MassLanes const mass1(bodies.begin(), batch.side1.bodies);
        MassLanes const mass2(bodies.begin(), batch.side2.bodies);
        LaneMask const moves1 = batch.side1.getMovingLanes();
        LaneMask const moves2 = batch.side2.getMovingLanes();
        LaneMask const sameBody =
            moves1 & whereLane([&](unsigned int lane) { return batch.side1.bodies[lane] == batch.side2.bodies[lane]; });
        batch.side1.inverseMass = keep(moves1, mass1.inverseMass);
        batch.side2.inverseMass = keep(moves2, mass2.inverseMass);

        for (unsigned int index = batch.firstConstraint; index != notFound; index = constraints[index].next) {
            SolverConstraint& record = constraints[index];
            Lanes const diagonal =
                completeSide(record.side1, mass1, moves1) + completeSide(record.side2, mass2, moves2);
            record.inverseDiagonal = 1.0f / diagonal;
            // A row to which neither body can respond is left out.
            SolverFriction* const friction = record.friction == notFound ? nullptr : &frictions[record.friction];
            if (LaneMask const responds = diagonal >= FLT_MIN; (!responds).any())
                keepRows(responds, record, friction);
            if (sameBody.any())
                foldSides(sameBody, record);
        }
    }
}

} // namespace tvk
