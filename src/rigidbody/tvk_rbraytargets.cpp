/*
 * Packs the spheres around the elements of bodies into groups of four and tests a line against a
 * whole group at once. An update gathers them afresh only when the engine's layout version has
 * changed. Spheres are numbered in the order they are added, so a search can resume after its last
 * find and the spheres of one body stay adjacent.
 */
#include "rigidbody/tvk_rbraytargets.h"

#include "core/tvk_engine.h"
#include "math/tvk_vectorlanes.h"
#include "rigidbody/tvk_rigidbody.h"

#include <cmath>

namespace tvk {

void RBRayTargets::update(Engine const& engine)
{
    if (layoutVersion == engine.getLayoutVersion())
        return;
    layoutVersion = engine.getLayoutVersion();
    groups.clear();
    sphereCount = 0;
    for (Item* item : *engine.getItems()) {
        if (item->hasCapability(RigidBody::classID()))
            addSpheresOf(static_cast<RigidBody*>(item));
    }
}

unsigned int RBRayTargets::findNear(Point const& origin, Direction const& direction, unsigned int first) const
{
    static_assert(groupSize == laneCount);
    VectorLanes const start{origin.getX(), origin.getY(), origin.getZ()};
    VectorLanes const heading{direction.getX(), direction.getY(), direction.getZ()};
    for (unsigned int index = first / groupSize; index < groups.getCardinality(); ++index) {
        Group const& group = groups[index];
        VectorLanes const centre{Lanes::load(group.x), Lanes::load(group.y), Lanes::load(group.z)};
        VectorLanes const toCentre = centre - start;
        VectorLanes const across = toCentre - heading * heading.dot(toCentre);
        // From the origin along x, a centre at (5, 3, 0) gives 9, which is near for a squared
        // radius of 16 but not of 9. The smaller value keeps a sphere around the start near
        // whatever rounding does to `across`. Spheres behind the start pass too, so callers must
        // still check the direction.
        LaneMask const isNear = min(across.dot(across), toCentre.dot(toCentre)) < Lanes::load(group.radiusSquared);
        if (!isNear.any())
            continue;
        for (unsigned int lane = 0; lane < groupSize; ++lane) {
            // Resuming at 6 starts in group 1, where lanes 0 and 1 are spheres 4 and 5 and must
            // not be returned again.
            if (unsigned int const sphere = index * groupSize + lane; isNear[lane] && sphere >= first)
                return sphere;
        }
    }
    return notFound;
}

void RBRayTargets::addSpheresOf(RigidBody* body)
{
    // Such a body can move on without the engine hearing of it, so it counts as being everywhere.
    if (body->areBoundsInvalid())
        return addSphere(body, Point(), INFINITY);
    for (Element const* element : *body->getElements())
        addSphere(body, element->getBounds().getOrigin(), element->getBounds().getExtent().getLengthSquared());
}

void RBRayTargets::addSphere(RigidBody* body, Point const& centre, float radiusSquared)
{
    // The fifth sphere gets lane 0 and so opens a new group.
    unsigned int const lane = sphereCount++ % groupSize;
    if (lane == 0)
        groups.insert(Group());
    Group& group = groups.getLastElement();
    group.x[lane] = centre.getX();
    group.y[lane] = centre.getY();
    group.z[lane] = centre.getZ();
    group.radiusSquared[lane] = radiusSquared;
    group.bodies[lane] = body;
}

} // namespace tvk
