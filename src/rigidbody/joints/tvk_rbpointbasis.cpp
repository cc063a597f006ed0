#include "rigidbody/joints/tvk_rbpointbasis.h"

#include "math/tvk_direction.h"
#include "rigidbody/tvk_rigidbody.h"

#include <cmath>
#include <initializer_list>

namespace tvk {
namespace {

float invertMoment(float moment)
{
    return moment > 0.0f ? 1.0f / moment : 0.0f;
}

/// k of the even inertia that turns the body as much, on average over the directions across a unit arm u, as its
/// own: half the trace of [u]ᵀ I⁻¹ [u], which is (tr I⁻¹ − uᵀ I⁻¹ u) / 2. Read in the body's own axes.
float getTurningShare(RigidBody const& body, Vector const& arm, float armSquared)
{
    InertiaTensor const& inertia = body.getInertiaTensor();
    switch (inertia.getType()) {
    case InertiaTensor::ZERO:
        return 0.0f;
    case InertiaTensor::ISOTROPIC:
        return invertMoment(inertia.getMatrix()(0, 0));
    case InertiaTensor::DIAGONAL: {
        // Σ Jᵢ (|u|² − uᵢ²) / (2 |u|²) over the inverse moments Jᵢ, u being the arm in the body's axes.
        Matrix const moments = inertia.getMatrix();
        Vector const u = body.getFrame().transformToLocal(arm);
        float share = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
            share += invertMoment(moments(axis, axis)) * (armSquared - u[axis] * u[axis]);
        return 0.5f * share / armSquared;
    }
    default: {
        Matrix const inverse = inertia.getMatrix().invert();
        Vector const u = body.getFrame().transformToLocal(arm);
        float const trace = inverse(0, 0) + inverse(1, 1) + inverse(2, 2);
        return std::fmax(0.0f, 0.5f * (trace - u.dot(inverse.transform(u)) / armSquared));
    }
    }
}

/// The arm from the body's centre to `point`, scaled by the square root of its turning share: zero for a body that
/// nothing turns. `turning` gets the share times the arm's squared length, what the body's turning adds to each of K's
/// values before its arm's pull takes its part.
Vector getWeightedArm(RigidBody const& body, Point const& point, float& turning)
{
    Vector const arm = point - body.getFrame().getOrigin();
    float const armSquared = arm.getLengthSquared();
    float const share = body.isDynamic() && armSquared != 0.0f ? getTurningShare(body, arm, armSquared) : 0.0f;
    turning = share * armSquared;
    return arm * std::sqrt(share);
}

/// Zero for a body that nothing moves.
float getInverseMass(RigidBody const& body)
{
    return body.isDynamic() ? 1.0f / body.getMass() : 0.0f;
}

/// Whether the rows answer alike in every direction, `pull` being the trace of b1 b1ᵀ + b2 b2ᵀ (of the arms' parts
/// across the axis, for rows across one) and `rest` what K's values hold besides: the inverse masses, and the turning
/// of the arms' parts along the axis. K's values lie between `rest` and `rest` + `pull`, and the rows answer alike when
/// that spread is within two hundredths of the smaller end, each value within a hundredth of their middle. Rows along
/// any axes square to each other then act independently, and axes worked out from the arms would follow nothing but
/// the anchors' drift, which turns from step to step.
bool respondAlike(float rest, float pull)
{
    constexpr float alike = 0.02f;
    return pull <= alike * rest;
}

/// The part of `vector` square to the unit vector `unit`.
Vector squareTo(Vector const& vector, Vector const& unit)
{
    return vector - unit * unit.dot(vector);
}

/// Whether the part of a unit vector that is left is long enough to have a direction of its own.
bool hasOwnDirection(Vector const& part)
{
    constexpr float shortestSquared = 0.25f;
    return part.getLengthSquared() > shortestSquared;
}

/// A unit vector square to the unit vector `unit`: the first of the unit vectors `previous` that has a part of its
/// own across `unit`, made square to it, or else any.
Vector findSquareAxis(Vector const& unit, std::initializer_list<Vector> previous)
{
    for (Vector const& candidate : previous) {
        Vector const square = squareTo(candidate, unit);
        if (hasOwnDirection(square))
            return square.normalize();
    }
    return Direction(unit, true).getPerpendicular();
}

/// `axis` or its opposite, whichever lies on the side of `previous`.
Vector keepSense(Vector const& axis, Vector const& previous)
{
    return axis.dot(previous) < 0.0f ? -axis : axis;
}

/// The axis of b1 b1ᵀ + b2 b2ᵀ with the larger value, not normalised; zero where both arms are zero or one is not
/// finite. `squared1` and `squared2` are the arms' squared lengths.
Vector getLargerAxis(Vector const& arm1, Vector const& arm2, float squared1, float squared2)
{
    // With B = [b1 b2], the axes of B Bᵀ in the arms' plane are B y for the eigenvectors y of the Gram matrix
    //     G = Bᵀ B = [p q; q s],  p = b1·b1,  q = b1·b2,  s = b2·b2.
    // The larger one's angle ψ has (cos 2ψ, sin 2ψ) along (p − s, 2q) = (c, d), and so y along the half-angle vector
    // (|(c, d)| + c, d), or along (d, |(c, d)| − c), whichever of the two sums does not cancel.
    float const p = squared1;
    float const q = arm1.dot(arm2);
    float const s = squared2;
    if (!(p + s > 0.0f) || !std::isfinite(p + s))
        return {};
    // Only the angle counts, so G is scaled to a trace of 1, where no square overflows.
    float const scale = 1.0f / (p + s);
    float const c = (p - s) * scale;
    float const d = 2.0f * q * scale;
    float const length = std::sqrt(c * c + d * d);
    // Arms as long as each other and square to each other leave every axis in their plane alike.
    if (length == 0.0f)
        return arm1;
    return c >= 0.0f ? arm1 * (length + c) + arm2 * d : arm1 * d + arm2 * (length - c);
}

} // namespace

PointRowBasis::PointRowBasis(RigidBody const& body1, RigidBody const& body2, Point const& point,
                             Vector const (&previous)[3])
{
    float turning1;
    float turning2;
    Vector const arm1 = getWeightedArm(body1, point, turning1);
    Vector const arm2 = getWeightedArm(body2, point, turning2);
    if (respondAlike(getInverseMass(body1) + getInverseMass(body2), turning1 + turning2)) {
        for (int axis = 0; axis < 3; ++axis)
            axes[axis] = previous[axis];
        return;
    }
    findAxesAround(arm1, arm2, previous);
}

PointRowBasis::PointRowBasis(RigidBody const& body1, RigidBody const& body2, Point const& point, Vector const& axis,
                             Vector const& previous)
{
    float turning1;
    float turning2;
    // Across the axis only the arms' parts across it count.
    Vector const arm1 = squareTo(getWeightedArm(body1, point, turning1), axis);
    Vector const arm2 = squareTo(getWeightedArm(body2, point, turning2), axis);
    float const squared1 = arm1.getLengthSquared();
    float const squared2 = arm2.getLengthSquared();
    float const pull = squared1 + squared2;
    if (respondAlike(getInverseMass(body1) + getInverseMass(body2) + turning1 + turning2 - pull, pull))
        findAxesAcross({}, {}, 0.0f, 0.0f, axis, previous);
    else
        findAxesAcross(arm1, arm2, squared1, squared2, axis, previous);
}

void PointRowBasis::findAxesAround(Vector const& arm1, Vector const& arm2, Vector const (&previous)[3])
{
    float const squared1 = arm1.getLengthSquared();
    float const squared2 = arm2.getLengthSquared();
    Vector const larger = getLargerAxis(arm1, arm2, squared1, squared2);
    float const largerSquared = larger.getLengthSquared();
    if (!(largerSquared > 0.0f)) {
        for (int axis = 0; axis < 3; ++axis)
            axes[axis] = previous[axis];
        return;
    }

    // The normal of the arms' plane is an axis. Arms along one line leave every axis across them alike, and the
    // previous second axis, made square to the line, serves.
    Vector candidates[3] = {larger / std::sqrt(largerSquared)};
    Vector const normal = arm1.cross(arm2);
    float const normalSquared = normal.getLengthSquared();
    constexpr float inLine = 1e-6f; // the square of the sine of the angle between the arms
    if (normalSquared > inLine * squared1 * squared2)
        candidates[2] = normal / std::sqrt(normalSquared);
    else
        candidates[2] = findSquareAxis(candidates[0], {previous[1], previous[0]}).cross(candidates[0]);
    candidates[1] = candidates[2].cross(candidates[0]);

    // The candidate nearest each of the previous first two axes takes its place, in its sense.
    float alignment[2][3];
    for (int candidate = 0; candidate < 3; ++candidate) {
        for (int axis = 0; axis < 2; ++axis)
            alignment[axis][candidate] = candidates[candidate].dot(previous[axis]);
    }
    int chosen[2] = {0, 1};
    for (int candidate = 1; candidate < 3; ++candidate) {
        if (std::fabs(alignment[0][candidate]) > std::fabs(alignment[0][chosen[0]]))
            chosen[0] = candidate;
    }
    chosen[1] = chosen[0] == 0 ? 1 : 0;
    for (int candidate = 0; candidate < 3; ++candidate) {
        if (candidate != chosen[0] && std::fabs(alignment[1][candidate]) > std::fabs(alignment[1][chosen[1]]))
            chosen[1] = candidate;
    }
    for (int axis = 0; axis < 2; ++axis) {
        Vector const& candidate = candidates[chosen[axis]];
        axes[axis] = alignment[axis][chosen[axis]] < 0.0f ? -candidate : candidate;
    }
    axes[2] = axes[0].cross(axes[1]);
}

void PointRowBasis::findAxesAcross(Vector const& arm1, Vector const& arm2, float squared1, float squared2,
                                   Vector const& across, Vector const& previous)
{
    Vector const larger = getLargerAxis(arm1, arm2, squared1, squared2);
    float const largerSquared = larger.getLengthSquared();
    // Without an arm that pulls across the axis the first row keeps its axis, made square to `across`.
    Vector first = largerSquared > 0.0f ? larger / std::sqrt(largerSquared) : findSquareAxis(across, {previous});
    // The axis nearer the first row's axis goes first, and each keeps its sense.
    Vector const second = across.cross(first);
    if (std::fabs(second.dot(previous)) > std::fabs(first.dot(previous)))
        first = second;
    first = keepSense(first, previous);
    axes[0] = first;
    axes[1] = across.cross(first);
    axes[2] = across;
}

} // namespace tvk
