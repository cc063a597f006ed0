/*
 * Casts a point element as a ray against rigid bodies and characters. Each cast builds its ray
 * afresh in world coordinates and keeps nothing for the next. For a rigid body, the sphere around
 * the target's bounds first rules out misses and trims the length; the geometry's own line query
 * then runs in its local frame, and the crossing goes back to the cast in world coordinates.
 * Characters skip the sphere, and their capsules are tested one by one.
 */
#include "shapecast/tvk_pointcastpairs.h"

#include "character/tvk_characterelement.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbgeometry.h"

#include <algorithm>

namespace tvk {

namespace {

struct Ray {
    // Only the origin of the element's local frame counts; its rotation has no effect on the ray.
    explicit Ray(ShapeCastInteraction const* pair)
        : start(pair->getShapeCast()->getFrame().transformToParent(
              pair->getShapeCastElement()->getLocalFrame().getOrigin())),
          direction(pair->getShapeCast()->getDirection())
    {}

    Point getPointAt(float length) const { return start + direction * length; }

    Point start;
    /// Not a `Direction`: a cast's default one is the zero direction, which reads as +x but which no frame turns.
    Vector direction;
};

/// How a ray passes the sphere around a target's bounds.
struct Approach {
    // The extent is a half size, so its length is half the box's diagonal: (1, 2, 2) gives a
    // squared radius of 9.
    Approach(Ray const& ray, AABB const& bounds) : squaredRadius(bounds.getExtent().getLengthSquared())
    {
        Vector const toCentre = bounds.getOrigin() - ray.start;
        squaredDistance = toCentre.getLengthSquared();
        along = ray.direction.dot(toCentre);
        // Needs `along` from the line before. With the centre at (4, 3, 0) from the start and a
        // ray along +x, `along` is 4 and this is 9.
        squaredAcross = (toCentre - ray.direction * along).getLengthSquared();
    }

    bool startsInside() const { return squaredDistance <= squaredRadius; }
    float getRadius() const { return std::sqrt(squaredRadius); }
    /// A length after which the ray is surely past the sphere.
    float getLengthToPass() const { return std::sqrt(squaredDistance) + 2.0f * getRadius(); }

    float squaredRadius = 0.0f;
    /// From the start to the centre: in all, along the ray and across it.
    float squaredDistance = 0.0f;
    float along = 0.0f;
    float squaredAcross = 0.0f;
};

RBElement const* getTarget(ShapeCastInteraction const* pair)
{
    return static_cast<RBElement const*>(pair->getNonShapeCastElement());
}

bool contains(RBElement const* element, Point const& point)
{
    Point const local = element->getGlobalGeometryFrame().transformToLocal(point);
    bool inside = false;
    element->getGeometry()->getClosestPoint(local, &inside, nullptr, nullptr, nullptr, nullptr, nullptr);
    return inside;
}

/// Follows the ray for `length`, backwards when that is negative, and reports where it first crosses the target.
bool reportFirstCrossing(ShapeCastInteraction* pair, Ray const& ray, float length)
{
    RBElement const* const target = getTarget(pair);
    Frame const frame = target->getGlobalGeometryFrame();
    Point const from = frame.transformToLocal(ray.start);
    // Turned as a vector, the direction takes no part of the frame's translation. A negative
    // length puts `to` behind the start.
    Point const to = from + frame.transformToLocal(ray.direction) * length;

    float fraction = 0.0f;
    Direction normal;
    int data = 0;
    int extraData = 0;
    if (!target->getGeometry()->getLineIntersection(from, to, &fraction, &normal, nullptr, &data, &extraData))
        return false;

    // The sign of the length carries over: a fraction of 0.25 of -6 gives -1.5, a point behind the
    // start.
    float const t = fraction * length;
    pair->getShapeCastElement()->noteContact(pair, t, ray.getPointAt(t), frame.transformToParent(normal), data,
                                             extraData, 0);
    return true;
}

} // namespace

bool PointShapeCastRBInteraction::forceCast(float length)
{
    Ray const ray(this);
    Approach const approach(ray, getTarget(this)->getBounds());
    if (approach.startsInside()) {
        float const diameter = 2.0f * approach.getRadius();
        bool const isInside = contains(getTarget(this), ray.start);
        // Within the sphere no part of the target is farther than a diameter, so that bounds both
        // ways. The backward search ignores `length`, and its negative result ranks before hits
        // ahead.
        return reportFirstCrossing(this, ray, isInside ? -diameter : std::min(length, diameter));
    }
    if (approach.along <= 0.0f || approach.squaredAcross >= approach.squaredRadius)
        return false;
    // Trimming matters because a cast is endless by default, and a fraction of FLT_MAX could not
    // place the hit.
    return reportFirstCrossing(this, ray, std::min(length, approach.getLengthToPass()));
}

bool PointShapeCastRBCustomTriangleMeshInteraction::forceCast(float length)
{
    Ray const ray(this);
    Approach const approach(ray, getTarget(this)->getBounds());
    bool const passesBy = approach.squaredAcross > approach.squaredRadius;
    bool const leadsAway = approach.along < 0.0f && !approach.startsInside();
    // The ray enters the sphere no earlier than `along` minus the radius: with 10 and 3, a length
    // of 6 cannot reach it.
    if (passesBy || leadsAway || length < approach.along - approach.getRadius())
        return false;
    return reportFirstCrossing(this, ray, std::min(length, approach.getLengthToPass()));
}

bool PointShapeCastCharacterInteraction::forceCast(float length)
{
    Ray const ray(this);
    auto const* const character = static_cast<CharacterElement const*>(getNonShapeCastElement());

    bool hasHit = false;
    for (CharacterGeometry const* capsule : *character->getGeometries()) {
        // std::minmax returns references into this array, so it must stay unchanged while `entry`
        // and `exit` are in use.
        float crossings[2] = {};
        int const count = capsule->findIntersections(ray.start, ray.direction, crossings);
        if (count == 0)
            continue;
        // A tangent enters and leaves at its one crossing.
        auto const [entry, exit] = std::minmax(crossings[0], crossings[count - 1]);
        // Crossings at -1 and 2 mean that the start is inside, and pass with an entry of -1; only
        // a capsule wholly behind or beyond the sweep is skipped.
        if (exit < 0.0f || entry > length)
            continue;

        Point const point = ray.getPointAt(entry);
        Direction const normal(point - capsule->getClosestAxisPoint(point));
        getShapeCastElement()->noteContact(this, entry, point, normal, reinterpret_cast<std::intptr_t>(capsule), 0, 0);
        hasHit = true;
    }
    return hasHit;
}

} // namespace tvk
