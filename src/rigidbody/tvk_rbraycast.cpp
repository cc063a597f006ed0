// The rigid-body module's ray cast.
#include "rigidbody/tvk_rigidbodymodule.h"

#include "core/tvk_engine.h"
#include "math/tvk_aabb.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbgeometry.h"

namespace tvk {
namespace {

struct RayHit {
    float distance = FLT_MAX;
    RBElement* element = nullptr;
    Point point;
    Direction normal;
    int data1 = 0;
    int data2 = 0;
};

template <class T>
bool passes(T value, Array<T> const* include, Array<T> const* exclude)
{
    return (!include || include->find(value) != notFound) && (!exclude || exclude->find(value) == notFound);
}

template <class T>
void output(T* target, T const& value)
{
    if (target)
        *target = value;
}

/// How much of the ray to cast against a box's shape: as far as the far side of the sphere around the box, if the ray
/// meets that sphere.
struct SphereReach {
    bool meets = false;
    float length = 0;
};

/// With d from the origin to the centre of the sphere, t = d . direction and r the radius, the ray meets the sphere
/// when it starts inside, |d| < r, or when its line passes within r of the centre, |d - t direction| < r, and the
/// centre lies ahead, t > 0. The far side is then no further than |d| + r.
SphereReach getReachThrough(AABB const& box, Point const& origin, Direction const& direction)
{
    Vector const toCentre = box.getOrigin() - origin;
    float const radiusSquared = box.getExtent().getLengthSquared();
    float const along = direction.dot(toCentre);
    bool const passesThrough = (toCentre - direction.scale(along)).getLengthSquared() < radiusSquared && along > 0;
    bool const startsInside = toCentre.getLengthSquared() < radiusSquared;
    if (!passesThrough && !startsInside)
        return {};
    return {true, toCentre.getLength() + std::sqrt(radiusSquared)};
}

/// Replaces `nearest` when the segment meets the element's shape sooner.
void castAgainst(RBElement& element, Point const& origin, Vector const& segment, bool wantsNormal, RayHit& nearest)
{
    Frame const frame = element.getGlobalGeometryFrame();
    float fraction = 0;
    RayHit hit;
    if (!element.getGeometry()->getLineIntersection(
            frame.transformToLocal(origin), frame.transformToLocal(origin + segment), &fraction,
            wantsNormal ? &hit.normal : nullptr, nullptr, &hit.data1, &hit.data2))
        return;

    hit.distance = segment.getLength() * fraction;
    if (hit.distance < nearest.distance) {
        hit.element = &element;
        hit.point = origin + segment * fraction;
        hit.normal = frame.transformToParent(hit.normal);
        nearest = hit;
    }
}

} // namespace

bool RigidBodyModule::raycast(Point const& origin, Direction const& direction, RigidBody** hitBody, Point* hitPoint,
                              Direction* hitNormal, Array<int>* includeTypes, Array<int>* excludeTypes,
                              Array<RigidBody*>* includeBodies, Array<RigidBody*>* excludeBodies,
                              RBElement** hitElement, int* hitData1, int* hitData2) const
{
    RayHit nearest;
    rayTargets.update(*getEngine());
    rayTargets.forEachNear(origin, direction, [&](RigidBody* body) {
        if (!passes(static_cast<int>(body->getType()), includeTypes, excludeTypes) ||
            !passes(body, includeBodies, excludeBodies))
            return;

        for (Element* candidate : *body->getElements()) {
            if (!candidate->hasCapability(RBElement::classID()))
                continue;
            auto& element = static_cast<RBElement&>(*candidate);
            AABB box = element.getBounds();
            // The stored bounds of a body that was inserted or has moved lag behind until the next step begins.
            if (body->areBoundsInvalid())
                element.computeBounds(box, element.getGlobalGeometryFrame());
            if (SphereReach const reach = getReachThrough(box, origin, direction); reach.meets)
                castAgainst(element, origin, direction.scale(reach.length), hitNormal != nullptr, nearest);
        }
    });
    if (!nearest.element)
        return false;

    output(hitBody, nearest.element->getRigidBody());
    output(hitElement, nearest.element);
    output(hitPoint, nearest.point);
    output(hitNormal, nearest.normal);
    output(hitData1, nearest.data1);
    output(hitData2, nearest.data2);
    return true;
}

} // namespace tvk
