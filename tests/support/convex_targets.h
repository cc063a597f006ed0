/// Static bodies of each convex shape, and poses for them, for the queries that must serve them all.
#pragma once

#include "shapes/tvk_rbshapeelements.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/world.h"

namespace test {

constexpr tvk::ElementType convexTypes[] = {tvk::SPHERE_ELEMENT, tvk::CAPSULE_ELEMENT, tvk::BOX_ELEMENT,
                                            tvk::CONVEX_POLYHEDRON_ELEMENT};

/// A static body with one shape of about unit size, which sits at `localFrame` on it.
inline tvk::RigidBody* addConvexTarget(World& world, tvk::ElementType type, tvk::Frame const& frame = {},
                                       tvk::Frame const& localFrame = {})
{
    using namespace tvk;
    RigidBody* const body = world.addStaticBody(frame);
    if (type == SPHERE_ELEMENT)
        world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(0.6f), localFrame);
    else if (type == CAPSULE_ELEMENT)
        world.attach<RBCapsuleElement>(body, world.make<RBCapsuleGeometry>(Vector(0, 0.5f, 0), 0.3f), localFrame);
    else if (type == BOX_ELEMENT)
        world.attach<RBBoxElement>(body, world.make<RBBoxGeometry>(1.2f, 0.7f, 0.9f), localFrame);
    else
        world.attach<RBConvexPolyhedronElement>(body, world.make<Polyhedron>(prismData(5, 0.6f, 0.4f)), localFrame);
    return body;
}

/// A frame along the world's axes, in some order, with its origin on a grid of quarters.
inline tvk::Frame randomAlignedFrame(Random& random, float range)
{
    tvk::Vector x, y;
    int const axis = static_cast<int>(random.below(3));
    x[axis] = random.chance(0.5f) ? 1.0f : -1.0f;
    y[(axis + 1) % 3] = random.chance(0.5f) ? 1.0f : -1.0f;
    tvk::Point origin = randomPoint(random, range);
    for (int coordinate = 0; coordinate < 3; ++coordinate)
        origin[coordinate] = std::round(origin[coordinate] * 4) / 4;
    return {x, y, x.cross(y), origin};
}

} // namespace test
