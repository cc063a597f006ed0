#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

#include <cstdint>

namespace tvk {

class Engine;
class RigidBody;

/// The spheres around the bounds of an engine's bodies, packed so that a ray passes over four at a time without
/// touching the bodies themselves. One gathering serves all rays until something in the engine comes, goes or moves.
class TVK_API RBRayTargets {
public:
    /// Gathers the spheres unless they are still current. Call `forget` before turning to another engine.
    void update(Engine const& engine);
    void forget() { layoutVersion = 0; }

    /// Calls `visit(body)` once for each body that the line may meet, in the order of the engine's items.
    template <class Visit>
    void forEachNear(Point const& origin, Direction const& direction, Visit visit) const
    {
        // A body's spheres lie side by side, so one that has been visited already is the last one visited.
        RigidBody* lastVisited = nullptr;
        for (unsigned int sphere = findNear(origin, direction, 0); sphere != notFound;
             sphere = findNear(origin, direction, sphere + 1)) {
            RigidBody* const body = groups[sphere / groupSize].bodies[sphere % groupSize];
            if (body != lastVisited) {
                lastVisited = body;
                visit(body);
            }
        }
    }

private:
    static constexpr unsigned int groupSize = 4;

    /// A line is near a sphere when its distance from the centre is below the radius, which it never is below 0. So a
    /// lane that holds no sphere has that radius, and is passed over by the same test as the spheres that the line
    /// misses.
    static constexpr float unusedRadiusSquared = 0;

    struct Group {
        float x[groupSize] = {};
        float y[groupSize] = {};
        float z[groupSize] = {};
        float radiusSquared[groupSize] = {unusedRadiusSquared, unusedRadiusSquared, unusedRadiusSquared,
                                          unusedRadiusSquared};
        /// Null in an unused lane.
        RigidBody* bodies[groupSize] = {};
    };

    /// The first sphere from `first` on that the line may meet, or `notFound` when there is none.
    unsigned int findNear(Point const& origin, Direction const& direction, unsigned int first) const;
    void addSpheresOf(RigidBody* body);
    void addSphere(RigidBody* body, Point const& centre, float radiusSquared);

    Array<Group> groups{0};
    unsigned int sphereCount = 0;
    /// The `Engine::getLayoutVersion` of the spheres; that is above 0 from the first item on.
    std::uint64_t layoutVersion = 0;
};

} // namespace tvk
