/// Sequential impulses the plain way: one row at a time, in the order given, in double precision. It stands beside
/// `SorvanicSolver` as a second reading of the same rules, and works out what a solve ought to do to the bodies and
/// rows without changing either.
#pragma once

#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_sorvanicsolver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <ostream>
#include <vector>

namespace test {

// A plain double-precision vector, so that the model's own arithmetic never rounds to the
// precision of the library's types. Conversion from a `tvk::Tuple` is explicit and goes one way
// only: nothing here writes back to a body or a row.
struct Vec3 {
    double x = 0, y = 0, z = 0;

    Vec3() = default;
    Vec3(double x, double y, double z) : x(x), y(y), z(z) {}
    explicit Vec3(tvk::Tuple const& t) : x(t[0]), y(t[1]), z(t[2]) {}

    Vec3 operator+(Vec3 const& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec3 operator-(Vec3 const& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    Vec3& operator+=(Vec3 const& v) { return *this = *this + v; }
    Vec3& operator-=(Vec3 const& v) { return *this = *this - v; }
    // There is no range check: any index other than 0 and 1 reads z.
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    double& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    double dot(Vec3 const& v) const { return x * v.x + y * v.y + z * v.z; }
    Vec3 cross(Vec3 const& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};

inline std::ostream& operator<<(std::ostream& out, Vec3 const& v)
{
    return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

// Row-major 3x3 matrix that multiplies column vectors from the left. A default one is all zeros,
// and the code relies on that: a `Body` with no usable inertia tensor keeps a zero
// `inverseInertia` and does not turn under any impulse.
struct Mat3 {
    double m[3][3] = {};

    static Mat3 from(tvk::Matrix const& matrix)
    {
        Mat3 result;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                result.m[row][column] = matrix(row, column);
        return result;
    }
    /// The turn by the angle |r| about r.
    static Mat3 rotation(Vec3 const& r)
    {
        // Start from the identity, which is the answer for a zero vector; the return below also
        // keeps 1 / angle from dividing by zero.
        Mat3 result = scaled(1);
        double const angle = r.length();
        if (angle == 0)
            return result;
        Vec3 const k = r * (1 / angle);
        double const c = std::cos(angle), s = std::sin(angle);
        // Rodrigues' formula: the symmetric part c I + (1 - c) k k^T first, then the skew part s
        // [k]x added to the off-diagonal entries. A quarter turn about z has c = 0 and s = 1,
        // giving m[0][1] = -1 and m[1][0] = 1, so x goes to y.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                result.m[i][j] = (i == j ? c : 0) + (1 - c) * k[i] * k[j];
        result.m[0][1] -= s * k.z, result.m[0][2] += s * k.y, result.m[1][2] -= s * k.x;
        result.m[1][0] += s * k.z, result.m[2][0] -= s * k.y, result.m[2][1] += s * k.x;
        return result;
    }
    static Mat3 scaled(double s)
    {
        Mat3 result;
        for (int i = 0; i < 3; ++i)
            result.m[i][i] = s;
        return result;
    }

    Vec3 operator*(Vec3 const& v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Mat3 operator*(Mat3 const& b) const
    {
        Mat3 result;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    result.m[i][j] += m[i][k] * b.m[k][j];
        return result;
    }
    Mat3 transposed() const
    {
        Mat3 result;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                result.m[i][j] = m[j][i];
        return result;
    }
    /// By cofactors; the zero matrix for a singular one.
    Mat3 inverted() const
    {
        // The cyclic indices modulo 3 already give each cofactor its sign, so no alternating
        // factor is needed. Storing at [j][i] transposes on the way, so this holds the adjugate
        // and only the division by the determinant is left.
        Mat3 cofactors;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cofactors.m[j][i] = m[(i + 1) % 3][(j + 1) % 3] * m[(i + 2) % 3][(j + 2) % 3] -
                                    m[(i + 1) % 3][(j + 2) % 3] * m[(i + 2) % 3][(j + 1) % 3];
        // Expansion along the first row; because of the transposed storage, the cofactor of
        // m[0][1] is found at [1][0].
        double const determinant =
            m[0][0] * cofactors.m[0][0] + m[0][1] * cofactors.m[1][0] + m[0][2] * cofactors.m[2][0];
        // Only an exact zero counts as singular. In `insertBody` the zero result means a body that
        // impulses cannot turn.
        if (determinant == 0)
            return {};
        for (auto& row : cofactors.m)
            for (double& value : row)
                value /= determinant;
        return cofactors;
    }
};

// Keeps memory between calls: `bodies`, `records` and `contactIndex` feed the next solve's
// pre-step friction, and `arrivals` its restitution. One instance should therefore follow one
// simulation through consecutive steps. `states`, `magnitudes` and `frictionImpulses` hold the
// results, while `bodies` and `records` are the working copies that a solve iterates on.
class SolverModel {
public:
    using FrictionModel = tvk::SorvanicSolver::FrictionModel;

    /// The solver's and the module's settings, and the damping.
    struct Settings {
        FrictionModel frictionModel = tvk::SorvanicSolver::PRESTEP_FRICTION;
        unsigned int iterations = 20;
        // A row within its limits is left alone while its velocity error is no larger than this.
        double tolerance = 0.01;
        // Rate at which a position error is turned into velocity: at 20, an error of 0.01 asks for
        // a velocity of 0.2.
        double errorReduction = 20;
        // Angle by which a step may carry a body's turn about each of its own axes past what its
        // starting spin gives; `solve` divides it by dt to get a margin of spin.
        double rotationEpsilon = 0.04;
        double linearDamping = 0;
        double angularDamping = 0;
        // Serves two purposes: the approach speed above which a contact bounces, and the sliding
        // speed up to which the static rather than the dynamic friction coefficient applies.
        double restVelocity = 0.3;
        // Caps the gap that `getContactBias` corrects in the opening direction; a tenth of it is
        // the largest gap at which bodies still count as touching for a remembered arrival.
        double collisionEpsilon = 0.02;
    };

    /// What a body holds.
    struct BodyState {
        Vec3 velocity;
        Vec3 angularVelocity;
        Vec3 origin;
        Mat3 base;
    };

    explicit SolverModel(Settings const& settings) : settings(settings) {}

    /// Works out a solve of `rows` with the set `bodies` over `dt`, from what they hold now.
    void solve(std::vector<tvk::RigidBody*> const& bodySet, std::vector<tvk::RBConstraint*> const& rows, double dt)
    {
        // The results are refilled from the bodies and rows as they stand now. A row that ends the
        // solve with a zero impulse is not written again, so the magnitude read here is what
        // `getMagnitude` then returns for it.
        states.clear();
        magnitudes.clear();
        frictionImpulses.clear();
        for (tvk::RigidBody* body : bodySet)
            states[body] = {Vec3(body->getVelocity()), Vec3(body->getAngularVelocity()), Vec3(body->getOrigin()),
                            Mat3::from(body->getBase())};
        for (tvk::RBConstraint* row : rows) {
            magnitudes[row] = row->getMagnitude();
            if (row->isContactConstraint()) {
                auto const* contact = static_cast<tvk::RBContactConstraint*>(row);
                frictionImpulses[row] = Vec3(contact->getFrictionDirection().scale(contact->getFrictionMagnitude()));
            }
        }

        timeStep = dt;
        // What the last solve recorded becomes the memory that `getContactBias` consults. The
        // explicit clear is needed because a moved-from map is only guaranteed to be valid, not
        // empty.
        lastArrivals = std::move(arrivals);
        arrivals.clear();
        // Spin margin for the clamp. With the default 0.04 and dt = 0.02 it is 2 radians per
        // second; without a time step it falls back to one full turn per second instead of
        // dividing by zero.
        double const margin = dt > 0 ? settings.rotationEpsilon / dt : twoPi;
        // Must come before the clearing below, because it works on the bodies and contact records
        // that the last solve left. On the first solve there are none, and it changes nothing.
        if (settings.frictionModel == tvk::SorvanicSolver::PRESTEP_FRICTION)
            applyPrestepFriction(rows, margin);

        bodies.clear();
        records.clear();
        bodyIndex.clear();
        contactIndex.clear();
        // The set goes in before the rows, after pre-step friction has updated `states`, so the
        // working velocities already include that friction.
        for (tvk::RigidBody* body : bodySet)
            insertBody(body);
        // The bounds come from the spin before any row acts. Inserting a row applies half its old
        // impulse at once, so setting the bounds later would let that impulse widen them.
        for (Body& body : bodies) {
            if (body.kind == AWAKE)
                setSpinBounds(body, margin);
        }
        // A row is taken if at least one of its bodies is active; one between two inactive bodies
        // keeps the magnitude it came with.
        for (tvk::RBConstraint* row : rows) {
            if (row->getBody1()->isActive() || row->getBody2()->isActive())
                insertConstraint(row);
        }
        // The order matters: the solution reaches `states` only in `applySolution`, and
        // `finishArrivals` reads the final, damped velocities from there.
        solveSystem(dt);
        applySolution();
        finishArrivals();
    }

    // The getters throw `std::out_of_range` for a body or row that the last solve was not given.
    // `getFrictionImpulse` does so for any row that is not a contact as well.
    BodyState const& getBody(tvk::RigidBody const* body) const { return states.at(body); }
    double getMagnitude(tvk::RBConstraint const* row) const { return magnitudes.at(row); }
    /// The contact's friction impulse on body 2, as its row reports it.
    Vec3 getFrictionImpulse(tvk::RBConstraint const* row) const { return frictionImpulses.at(row); }

private:
    enum Kind { STATIC, AWAKE, SLEEPING };
    // Bit values, so that `type & POINT` holds for CONTACT (8 + 4) and FRICTION (16 + 4) too,
    // which share the arms and the response of a point row. Use `==` to tell these three apart.
    // ANGULAR_LINEAR has a bit of its own and matches neither LINEAR nor ANGULAR.
    enum Type { LINEAR = 1, ANGULAR = 2, POINT = 4, CONTACT = 12, FRICTION = 20, ANGULAR_LINEAR = 32 };

    struct Body {
        tvk::RigidBody* body = nullptr;
        Kind kind = STATIC;
        Vec3 origin;
        Mat3 base;
        Vec3 velocity, angularVelocity, acceleration, angularAcceleration;
        Vec3 minimumSpin, maximumSpin;
        Mat3 inverseInertia;
        double inverseMass = 0;

        // True for a sleeping body too: it has mass and takes part in the diagonals, though
        // `measure` sees it at rest and `applySolution` drops what it gained.
        bool moves() const { return kind != STATIC; }
    };

    // One row of the system: it drives the velocity axis2 . u2 - axis1 . u1 towards `bias` by an
    // accumulated `impulse` kept within its limits. Bodies and the normal record are held as
    // indices, not pointers, since both vectors grow while rows are inserted.
    struct Record {
        int type = 0;
        std::size_t index1 = 0, index2 = 0;
        double diagonal = 0, bias = 0, impulse = 0;
        double maximumImpulse = FLT_MAX, minimumImpulse = -FLT_MAX;
        double staticFriction = 0, dynamicFriction = 0;
        std::size_t normalIndex = 0;
        Vec3 axis1, axis2, arm1, arm2, angularResponse1, angularResponse2, surfaceVelocity;
        tvk::RBConstraint* row = nullptr;
    };

    // Below this sliding speed a direction would be mostly rounding, so no friction impulse or
    // record is made from it. It also keeps 1 / speed finite.
    static constexpr double minimumSlidingSpeed = 0.001;
    static constexpr double twoPi = 6.283185307179586;

    // Returns the index of the body's working copy, adding it on first use, so that all rows on a
    // body share one velocity. A body that is in a row but not in the set starts from an empty
    // state with zero velocity; the set therefore has to hold every body that moves.
    std::size_t insertBody(tvk::RigidBody* body)
    {
        if (auto const found = bodyIndex.find(body); found != bodyIndex.end())
            return found->second;
        Body record;
        record.body = body;
        record.origin = Vec3(body->getOrigin());
        record.base = Mat3::from(body->getBase());
        // Taken from `states` rather than from the body, because pre-step friction may already
        // have changed the velocities there.
        record.velocity = states[body].velocity;
        record.angularVelocity = states[body].angularVelocity;
        record.acceleration = Vec3(body->getAcceleration());
        record.angularAcceleration = Vec3(body->getAngularAcceleration());
        if (body->isDynamic()) {
            record.kind = body->isActive() ? AWAKE : SLEEPING;
            record.inverseMass = 1 / static_cast<double>(body->getMass());
            if (body->getInertiaTensor().getType() != tvk::InertiaTensor::ZERO) {
                Mat3 const inverse = Mat3::from(body->getInertiaTensor().getMatrix()).inverted();
                // The tensor is given in the body's own frame; R I^-1 R^T turns its inverse into
                // world axes, in which arms and impulses are expressed. It stays fixed for the
                // whole solve.
                record.inverseInertia = record.base * inverse * record.base.transposed();
            }
        }
        bodies.push_back(record);
        return bodyIndex[body] = bodies.size() - 1;
    }

    /// The velocity of body 2's point minus body 1's, from what the bodies hold.
    Vec3 getRelativeVelocity(tvk::RBPointConstraint const& row) const
    {
        Vec3 const point(row.getPoint());
        // Reads `states`, not the working copies, so the impulses of rows inserted earlier do not
        // leak in and the result does not depend on the order of the rows.
        auto const at = [&](tvk::RigidBody const* body) {
            BodyState const& state = states.at(body);
            return state.velocity + state.angularVelocity.cross(point - Vec3(body->getOrigin()));
        };
        return at(row.getBody2()) - at(row.getBody1());
    }

    struct Arrival {
        tvk::RigidBody const* body1 = nullptr;
        tvk::RigidBody const* body2 = nullptr;
        /// The speed at which the bodies touch, and their closing speed as the solve leaves them.
        double speed = 0, left = 0;
    };

    /// The normal velocity that a contact asks for beside its surface's. Bodies that are apart, whose push turns
    /// neither much (see `turnsABody`), and would touch faster than the rest velocity (v^2 = vn^2 + 2 a s, with the
    /// closing acceleration a that their own accelerations give), only close the gap in this solve. Bodies that touch
    /// and arrived so in the last solve, and still close no slower than it left them, part at e times the speed v at
    /// which they arrived less half a step of the most closing acceleration a that may act (either body may be held by
    /// contacts of its own), but no faster than v less a whole step of it; the last slice of a comes after the bias.
    /// Any other contact parts at e times its approach, if that is faster than the rest velocity, and closes or opens
    /// at the rate of correction.
    double getContactBias(tvk::RBContactConstraint const& contact, Vec3 const& normal)
    {
        double const error = contact.getConstraintError();
        // Negative while the bodies close, as the normal points from body 1 to body 2.
        double const approach = normal.dot(getRelativeVelocity(contact));
        Vec3 const acceleration1(contact.getBody1()->getAcceleration());
        Vec3 const acceleration2(contact.getBody2()->getAcceleration());
        // Example for a gap of 0.05, an approach of -2 and a closing acceleration of 10: the
        // bodies would touch at sqrt(4 + 1) = 2.24, well above 0.3. With dt = 0.02 the bias is
        // -0.05 / 0.02 = -2.5, the speed that just closes the gap. The inner maximum gives 0 where
        // the acceleration parts the bodies before they meet.
        if (error > 0 && timeStep > 0 && !turnsABody(contact, normal)) {
            double const closing = normal.dot(acceleration1 - acceleration2);
            double arrival = std::sqrt(std::max(square(std::min(approach, 0.0)) + 2 * closing * error, 0.0));
            // Still closing fast as the last solve left them, they have not touched yet and arrive as they came.
            Arrival const* const last = findLastArrival(contact);
            if (last && last->left < -settings.restVelocity && closesAsLeft(*last, approach))
                arrival = std::max(arrival, last->speed);
            if (arrival > settings.restVelocity) {
                // The speed is remembered for the bounce in a later solve; `left` is filled in by
                // `finishArrivals`, once the velocities are known.
                arrivals[&contact] = {contact.getBody1(), contact.getBody2(), arrival, 0};
                return -error / timeStep;
            }
        }
        // Only gaps are capped, not overlaps. A gap of 0.05 counts as 0.02 and lets the bodies
        // close at 0.4, while an overlap of 0.01 (error -0.01) asks them to part at 0.2.
        double const correction = settings.errorReduction * std::min(error, settings.collisionEpsilon);
        double const restitution = contact.getRestitution();
        if (restitution == 0)
            return -correction;
        double const bounce = approach < -settings.restVelocity ? -restitution * approach : 0;
        Arrival const* const last = findLastArrival(contact);
        // Without a matching arrival, with a gap still above 0.002 at the defaults, or if
        // something has slowed the bodies since, the bounce rests on the present approach alone.
        if (!last || error > 0.1 * settings.collisionEpsilon || !closesAsLeft(*last, approach))
            return bounce - correction;
        double const pulled1 = normal.dot(acceleration1), pulled2 = normal.dot(acceleration2);
        // The larger of the relative pull and each body's own pull. For a body pulled at 10
        // towards a body without acceleration, `pulled2` is -10 and all of it counts.
        double const closing = std::max({pulled1 - pulled2, pulled1, -pulled2});
        double const slice = timeStep / settings.iterations, speed = last->speed;
        // With speed 2.24, restitution 0.5, closing 10, dt = 0.02 and 20 iterations, the slice is
        // 0.001 and the first term is 1.12 - 10 * 0.009 = 1.03. The second, 2.24 - 10 * 0.019 =
        // 2.05, takes over only for restitution near 1, where the first would give back more than
        // arrived.
        double const answer =
            std::min(restitution * speed - closing * (timeStep / 2 - slice), speed - closing * (timeStep - slice));
        return std::max(bounce, answer) - correction;
    }

    /// The last solve's arrival of the contact, if it was between the same bodies.
    Arrival const* findLastArrival(tvk::RBContactConstraint const& contact) const
    {
        // Arrivals are keyed by the row's address, and a row object may be given other bodies
        // between solves, so the bodies are compared as well.
        auto const last = lastArrivals.find(&contact);
        bool const same = last != lastArrivals.end() && last->second.body1 == contact.getBody1() &&
                          last->second.body2 == contact.getBody2();
        return same ? &last->second : nullptr;
    }

    /// Whether the bodies close at least as fast as the last solve left them, within rounding.
    static bool closesAsLeft(Arrival const& arrival, double approach)
    {
        // Both values are signed, negative for closing. If the solve left them at -2, an approach
        // of up to -1.979 still matches; at -1.9 something has braked the bodies and the memory no
        // longer applies.
        return approach <= arrival.left - 0.01 * arrival.left + 0.001;
    }

    /// How the bodies of each arrival close once the solve is done.
    void finishArrivals()
    {
        // Takes the linear velocities only, which suits these contacts: `turnsABody` has ruled out
        // those whose push turns a body noticeably.
        for (auto& [row, arrival] : arrivals)
            arrival.left =
                Vec3(row->getAxis1()).dot(states.at(arrival.body2).velocity - states.at(arrival.body1).velocity);
    }

    void insertConstraint(tvk::RBConstraint* row)
    {
        if (!row->getBody1()->isDynamic() && !row->getBody2()->isDynamic())
            return;
        Record record;
        // Contacts are asked for first: they derive from the point constraint, and one that also
        // answered as a point row would lose its friction and its bias. A row of no known kind is
        // left out of the solve.
        record.type = row->isContactConstraint()         ? CONTACT
                      : row->isPointConstraint()         ? POINT
                      : row->isLinearConstraint()        ? LINEAR
                      : row->isAngularConstraint()       ? ANGULAR
                      : row->isAngularLinearConstraint() ? ANGULAR_LINEAR
                                                         : 0;
        if (record.type == 0)
            return;
        // Both bodies must be inserted before the bias is worked out, since `getContactBias` looks
        // them up in `states` and `turnsABody` in `bodyIndex`.
        record.index1 = insertBody(row->getBody1());
        record.index2 = insertBody(row->getBody2());
        // Warm start with half of the impulse that the row reports. It may lie outside the row's
        // limits; `relax` brings it back within them.
        record.impulse = 0.5 * row->getMagnitude();
        record.maximumImpulse = row->getMaximumMagnitude();
        record.minimumImpulse = row->getMinimumMagnitude();
        record.row = row;
        record.axis1 = Vec3(row->getAxis1());
        record.axis2 = Vec3(row->getAxis2());
        double const error = row->getConstraintError();
        double const target = row->getTarget();
        if (record.type == CONTACT) {
            auto const& contact = *static_cast<tvk::RBContactConstraint*>(row);
            record.axis2 = record.axis1;
            record.surfaceVelocity = Vec3(contact.getRelativeSurfaceVelocity());
            record.staticFriction = contact.getStaticFriction();
            record.dynamicFriction = contact.getDynamicFriction();
            record.bias = record.axis1.dot(record.surfaceVelocity) + getContactBias(contact, record.axis1);
        } else if (record.type == POINT) {
            // The target enters a point row with a plus and the remaining kinds with a minus. For
            // a target of 1 and an error of 0.1, the bias is 1 - 2 = -1 here and -1 - 2 = -3
            // below.
            record.bias = target - settings.errorReduction * error;
        } else {
            record.bias = -target - settings.errorReduction * error;
        }
        if (record.type & POINT)
            setPoint(record, Vec3(static_cast<tvk::RBPointConstraint*>(row)->getPoint()));
        // Needs the responses that `setPoint` stores for rows acting at a point, so it has to
        // follow that call.
        setDiagonal(record);
        if (record.diagonal < FLT_MIN)
            record.impulse = 0; // Nothing can respond to the row: it never acts.
        // The working velocities must contain exactly the impulse that the record holds, since
        // `relax` applies only differences from here on.
        apply(record, record.impulse);
        records.push_back(record);

        if (record.type == CONTACT) {
            // Note the index before friction records are appended; they look up their contact
            // through it.
            contactIndex[row] = records.size() - 1;
            insertFrictionRecords(*static_cast<tvk::RBContactConstraint*>(row));
        }
    }

    // Stores each arm from the body's origin to the point, and the spin I^-1 (arm x axis) that a
    // unit impulse along the axis gives. The axes must be set first, and the call repeated if they
    // change.
    void setPoint(Record& record, Vec3 const& point) const
    {
        record.arm1 = point - bodies[record.index1].origin;
        record.arm2 = point - bodies[record.index2].origin;
        record.angularResponse1 = bodies[record.index1].inverseInertia * record.arm1.cross(record.axis1);
        record.angularResponse2 = bodies[record.index2].inverseInertia * record.arm2.cross(record.axis2);
    }

    // The diagonal is J M^-1 J^T: how much the constrained velocity changes for a unit impulse.
    // For a body of mass 2 pushed through its origin against a static one it is 0.5, so a velocity
    // error of 1 takes an impulse of 2.
    void setDiagonal(Record& record) const
    {
        Body const& body1 = bodies[record.index1];
        Body const& body2 = bodies[record.index2];
        double diagonal = 0;
        for (int side = 0; side < 2; ++side) {
            Body const& body = side == 0 ? body1 : body2;
            Vec3 const& axis = side == 0 ? record.axis1 : record.axis2;
            if (!body.moves())
                continue;
            bool const isLinearSide = (record.type & (POINT | LINEAR)) || (record.type == ANGULAR_LINEAR && side == 1);
            bool const isAngularSide = record.type == ANGULAR || (record.type == ANGULAR_LINEAR && side == 0);
            if (isLinearSide)
                diagonal += axis.dot(axis * body.inverseMass);
            if (isAngularSide)
                diagonal += axis.dot(body.inverseInertia * axis);
            if (record.type & POINT) {
                Vec3 const& arm = side == 0 ? record.arm1 : record.arm2;
                Vec3 const& response = side == 0 ? record.angularResponse1 : record.angularResponse2;
                // By the triple product this equals (arm x axis) . I^-1 (arm x axis), the turning
                // part of the response.
                diagonal += axis.dot(response.cross(arm));
            }
        }
        record.diagonal = diagonal;
    }

    /// Gives body 1 the impulse -`impulse` along its axis and body 2 +`impulse` along its own.
    void apply(Record const& record, double impulse)
    {
        for (int side = 0; side < 2; ++side) {
            Body& body = bodies[side == 0 ? record.index1 : record.index2];
            if (!body.moves())
                continue;
            double const share = side == 0 ? -impulse : impulse;
            Vec3 const& axis = side == 0 ? record.axis1 : record.axis2;
            if (record.type & POINT) {
                body.velocity += axis * (body.inverseMass * share);
                body.angularVelocity += (side == 0 ? record.angularResponse1 : record.angularResponse2) * share;
            } else if (record.type == LINEAR || (record.type == ANGULAR_LINEAR && side == 1)) {
                body.velocity += axis * (body.inverseMass * share);
            } else {
                body.angularVelocity += body.inverseInertia * (axis * share);
            }
        }
    }

    void insertFrictionRecords(tvk::RBContactConstraint const& row)
    {
        Vec3 const normal(row.getAxis1());
        // With pre-step friction neither branch applies, so the iterations then contain no
        // friction records at all.
        if (settings.frictionModel == tvk::SorvanicSolver::SLIDING_DIRECTION_FRICTION) {
            Vec3 const velocity = getRelativeVelocity(row);
            Vec3 const sliding = velocity - normal * velocity.dot(normal);
            double const speed = sliding.length();
            if (speed > minimumSlidingSpeed)
                insertFrictionRecord(row, sliding * (1 / speed));
        } else if (settings.frictionModel == tvk::SorvanicSolver::TANGENT_BASIS_FRICTION) {
            Vec3 const unit = normal * (1 / normal.length());
            // The reference axis must not be nearly parallel to the normal; switching at 0.8 keeps
            // the cross product's length at 0.6 or more. A normal (0, 1, 0) takes (1, 0, 0) and
            // gives the tangents (0, 0, -1) and (1, 0, 0).
            Vec3 const reference = unit.x < -0.8 || unit.x > 0.8 ? Vec3(0, 0, -1) : Vec3(1, 0, 0);
            Vec3 tangent = unit.cross(reference);
            tangent = tangent * (1 / tangent.length());
            insertFrictionRecord(row, tangent);
            insertFrictionRecord(row, tangent.cross(normal));
        }
    }

    void insertFrictionRecord(tvk::RBContactConstraint const& row, Vec3 const& tangent)
    {
        // Copied by value, because the `push_back` below may move the vector. The copy brings
        // along the bodies, coefficients, surface velocity and row; axes, limits, bias, responses
        // and diagonal are then replaced. Friction starts from an impulse of 0.
        Record record = records[contactIndex.at(&row)];
        record.normalIndex = contactIndex.at(&row);
        record.type = FRICTION;
        record.impulse = 0;
        record.maximumImpulse = FLT_MAX;
        record.minimumImpulse = -FLT_MAX;
        record.axis1 = record.axis2 = tangent;
        record.bias = tangent.dot(record.surfaceVelocity);
        setPoint(record, Vec3(row.getPoint()));
        setDiagonal(record);
        records.push_back(record);
    }

    void setSpinBounds(Body& body, double margin) const
    {
        Vec3 const spin = body.base.transposed() * body.angularVelocity;
        for (int axis = 0; axis < 3; ++axis) {
            // Zero always lies inside the bounds, so a body may be stopped freely but gains at
            // most the margin in either direction. A spin of 3 with a margin of 2 may range from
            // -2 to 5.
            body.maximumSpin[axis] = std::max(spin[axis], 0.0) + margin;
            body.minimumSpin[axis] = std::min(spin[axis], 0.0) - margin;
        }
    }

    /// A spin within its bounds is left as it is.
    static void clampSpin(Body& body)
    {
        Vec3 spin = body.base.transposed() * body.angularVelocity;
        bool clamped = false;
        for (int axis = 0; axis < 3; ++axis) {
            double const bounded = std::min(std::max(spin[axis], body.minimumSpin[axis]), body.maximumSpin[axis]);
            clamped = clamped || bounded != spin[axis];
            spin[axis] = bounded;
        }
        // Written back only after a real change, since going through the body frame and back would
        // add rounding to an untouched spin.
        if (clamped)
            body.angularVelocity = body.base * spin;
    }

    /// The velocities that the record measures on one side. A sleeping body stands still here.
    static void measure(Record const& record, Body const& body, int side, Vec3& u)
    {
        Vec3 const velocity = body.kind == SLEEPING ? Vec3() : body.velocity;
        Vec3 const angularVelocity = body.kind == SLEEPING ? Vec3() : body.angularVelocity;
        if (record.type & POINT)
            u = velocity + angularVelocity.cross(side == 0 ? record.arm1 : record.arm2);
        else if (record.type & LINEAR)
            u = velocity;
        else if (record.type & ANGULAR)
            u = angularVelocity;
        else
            u = side == 0 ? angularVelocity : velocity;
    }

    void relax(Record& record)
    {
        if (record.diagonal < FLT_MIN)
            return;
        Vec3 u1, u2;
        measure(record, bodies[record.index1], 0, u1);
        measure(record, bodies[record.index2], 1, u2);
        // The constrained velocity c = axis2 . u2 - axis1 . u1.
        double const c = record.axis2.dot(u2) - record.axis1.dot(u1);
        double const residual = record.bias - c;
        if (record.type == FRICTION) {
            // The limits follow the normal impulse as it stands in this iteration. With 10 and a
            // coefficient of 0.5 they are -5 and 5; if the contact lets go, both become 0 and the
            // next lines take the friction away.
            double const mu = std::abs(c) <= settings.restVelocity ? record.staticFriction : record.dynamicFriction;
            double const bound = mu * records[record.normalIndex].impulse;
            record.maximumImpulse = bound;
            record.minimumImpulse = -bound;
        }
        double& impulse = record.impulse;
        // An impulse outside its limits is corrected even when the velocity is within tolerance.
        // Otherwise the row acts only if the error is too large and the impulse has room to move
        // in the direction needed.
        bool const relaxes = impulse < record.minimumImpulse || impulse > record.maximumImpulse ||
                             (residual < -settings.tolerance && impulse > record.minimumImpulse) ||
                             (residual > settings.tolerance && impulse < record.maximumImpulse);
        if (!relaxes)
            return;
        double delta = residual / record.diagonal;
        double const wanted = impulse + delta;
        // The limit holds for the accumulated impulse, and the step is cut to match. With an
        // impulse of 3, a step of 4 and a maximum of 5, the step becomes 2 and the impulse 5.
        // Applying the uncut step would leave the velocities out of line with the record.
        if (wanted > record.maximumImpulse) {
            delta -= wanted - record.maximumImpulse;
            impulse = record.maximumImpulse;
        } else if (wanted < record.minimumImpulse) {
            delta -= wanted - record.minimumImpulse;
            impulse = record.minimumImpulse;
        } else {
            impulse = wanted;
        }
        apply(record, delta);
    }

    void solveSystem(double dt)
    {
        // Accelerations are fed in by equal slices after each pass over the rows, so the rows
        // answer them gradually. The last slice follows the last pass and is met by no row, which
        // `getContactBias` allows for.
        double const slice = dt / settings.iterations;
        for (unsigned int iteration = 0; iteration < settings.iterations; ++iteration) {
            for (Record& record : records)
                relax(record);
            for (Body& body : bodies) {
                if (body.kind != AWAKE)
                    continue;
                body.velocity += body.acceleration * slice;
                body.angularVelocity += body.angularAcceleration * slice;
                clampSpin(body);
            }
        }
        for (Body& body : bodies) {
            if (body.kind != AWAKE)
                continue;
            // Positions use the final velocity before damping, which `applySolution` takes off
            // only afterwards.
            body.origin += body.velocity * dt;
            // The turn multiplies from the left because the angular velocity is in world axes.
            body.base = Mat3::rotation(body.angularVelocity * dt) * body.base;
        }
    }

    void applySolution()
    {
        bool const damped = settings.linearDamping > 0 || settings.angularDamping > 0;
        for (Body const& body : bodies) {
            if (body.kind != AWAKE)
                continue;
            BodyState& state = states[body.body];
            // Damping is a fraction taken off once per solve, whatever dt is: 0.1 leaves 0.9 of
            // the velocity.
            state.velocity = body.velocity * (damped ? 1 - settings.linearDamping : 1);
            state.angularVelocity = body.angularVelocity * (damped ? 1 - settings.angularDamping : 1);
            state.origin = body.origin;
            state.base = body.base;
        }
        // A contact reports the whole of its friction, the sum over its directions, unless all of them are 0.
        std::map<tvk::RBConstraint const*, Vec3> friction;
        // Friction is summed apart and then replaces the entry, which still holds the row's old
        // value or the pre-step impulse; adding to it directly would count that twice.
        for (Record const& record : records) {
            if (record.impulse == 0)
                continue;
            if (record.type == FRICTION)
                friction[record.row] += record.axis1 * record.impulse;
            else
                magnitudes[record.row] = record.impulse;
        }
        for (auto const& [row, impulse] : friction)
            frictionImpulses[row] = impulse;
    }

    /// One impulse for each contact of the last solve, against the sliding that its point shows now.
    void applyPrestepFriction(std::vector<tvk::RBConstraint*> const& rows, double margin)
    {
        // The masses, arms and normal impulses are still those of the last solve, and only the
        // velocities are refreshed. Each body of the last solve must be in the present set,
        // because `at` throws otherwise.
        for (Body& body : bodies) {
            body.velocity = states.at(body.body).velocity;
            body.angularVelocity = states.at(body.body).angularVelocity;
            // The bounds of a sleeping body are its own spin and the margin, as if it were awake.
            if (body.moves())
                setSpinBounds(body, margin);
        }
        std::vector<Vec3> impulses;
        // Each contact sees the velocities that the ones before it have changed. One entry is
        // pushed per record, zero for other kinds, so that the indices in `contactIndex` fit
        // `impulses` too.
        for (Record const& record : records) {
            Vec3 impulse;
            if (record.type == CONTACT && record.impulse != 0)
                impulse = opposeSliding(record);
            impulses.push_back(impulse);
        }
        for (Body& body : bodies) {
            if (!body.moves())
                continue;
            clampSpin(body);
            states[body.body].velocity = body.velocity;
            states[body.body].angularVelocity = body.angularVelocity;
        }
        for (tvk::RBConstraint* row : rows) {
            if (auto const found = contactIndex.find(row); found != contactIndex.end())
                frictionImpulses[row] = impulses[found->second];
        }
    }

    Vec3 opposeSliding(Record const& record)
    {
        Body& body1 = bodies[record.index1];
        Body& body2 = bodies[record.index2];
        // The velocity that body 2 lacks to move along with body 1 and the surface, so a positive
        // impulse along it on body 2 opposes the sliding.
        Vec3 const lag = body1.velocity + body1.angularVelocity.cross(record.arm1) - body2.velocity -
                         body2.angularVelocity.cross(record.arm2) + record.surfaceVelocity;
        Vec3 const& normal = record.axis1;
        Vec3 const sliding = lag - normal * lag.dot(normal);
        double const speed = sliding.length();
        if (speed <= minimumSlidingSpeed)
            return {};
        Vec3 const tangent = sliding * (1 / speed);
        double diagonal = 0;
        for (Body const* body : {&body1, &body2}) {
            Vec3 const& arm = body == &body1 ? record.arm1 : record.arm2;
            if (body->moves())
                diagonal += (body->inverseInertia * arm.cross(tangent)).cross(arm).dot(tangent) + body->inverseMass;
        }
        double const mu = speed <= settings.restVelocity ? record.staticFriction : record.dynamicFriction;
        // Either the impulse that stops the sliding or the friction limit, whichever is smaller.
        // For a body of mass 2 sliding at 3 over static ground through its origin, stopping takes
        // 6; a coefficient of 0.5 and a normal impulse of 0.4 allow 0.2, which slows it by 0.1.
        double const magnitude = std::min(speed / diagonal, mu * record.impulse);
        for (int side = 0; side < 2; ++side) {
            Body& body = side == 0 ? body1 : body2;
            double const share = side == 0 ? -magnitude : magnitude;
            if (!body.moves())
                continue;
            body.velocity += tangent * (body.inverseMass * share);
            body.angularVelocity +=
                body.inverseInertia * (side == 0 ? record.arm1 : record.arm2).cross(tangent) * share;
        }
        return tangent * magnitude;
    }

    Settings settings;
    std::vector<Body> bodies;
    std::vector<Record> records;
    std::map<tvk::RigidBody const*, std::size_t> bodyIndex;
    /// The record of each contact row of the last solve.
    std::map<tvk::RBConstraint const*, std::size_t> contactIndex;
    /// Whether the push along `normal` at the contact's point, stopping the bodies' closing speed v, turns either body
    /// so that its points out to the push move faster than 0.02 v: |I^-1 (arm x n)| |arm| / (J M^-1 J^T) > 0.02.
    bool turnsABody(tvk::RBContactConstraint const& contact, Vec3 const& normal) const
    {
        // Works on the inserted copies, so both bodies must already be in `bodies`.
        Body const& body1 = bodies[bodyIndex.at(contact.getBody1())];
        Body const& body2 = bodies[bodyIndex.at(contact.getBody2())];
        Vec3 const arm1 = Vec3(contact.getPoint()) - body1.origin, arm2 = Vec3(contact.getPoint()) - body2.origin;
        Vec3 const spin1 = body1.inverseInertia * arm1.cross(normal), spin2 = body2.inverseInertia * arm2.cross(normal);
        double const diagonal =
            body1.inverseMass + body2.inverseMass + arm1.cross(normal).dot(spin1) + arm2.cross(normal).dot(spin2);
        // A push in line with both origins gives no spin and returns false. For a unit mass and
        // unit inertia with an arm of 1 across the normal, the diagonal is 2 against static
        // ground, and 1 > 0.04 returns true. Two bodies that cannot move have a diagonal of 0 and
        // count as not turned.
        return diagonal > 0 &&
               std::max(spin1.length() * arm1.length(), spin2.length() * arm2.length()) > 0.02 * diagonal;
    }

    std::map<tvk::RigidBody const*, BodyState> states;
    std::map<tvk::RBConstraint const*, double> magnitudes;
    std::map<tvk::RBConstraint const*, Vec3> frictionImpulses;
    static double square(double x) { return x * x; }
    /// The contacts that came apart and would touch fast, in this solve and in the last.
    std::map<tvk::RBConstraint const*, Arrival> arrivals;
    std::map<tvk::RBConstraint const*, Arrival> lastArrivals;
    double timeStep = 0;
};

} // namespace test
