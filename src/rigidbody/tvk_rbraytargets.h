#pragma once

#include "math/tvk_direction.h"
#include "math/tvk_point.h"
#include "tvk_array.h"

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
        RigidBody* visited = nullptr;
        for (unsigned int index = 0; (index = findNear(origin, direction, index)) != notFound; ++index) {
            if (RigidBody* const body = groups[index / groupSize].bodies[index % groupSize]; body != visited) {
                visited = body;
                visit(body);
            }
        }
    }

private:
    static constexpr unsigned int groupSize = 4;

    /// An unused lane has radius 0, which no line is near.
    struct Group {
        float x[groupSize] = {};
        float y[groupSize] = {};
        float z[groupSize] = {};
        float radiusSquared[groupSize] = {};
        RigidBody* bodies[groupSize] = {};
    };

    /// The first sphere from `first` on that the line may meet, or `notFound`.
    unsigned int findNear(Point const& origin, Direction const& direction, unsigned int first) const;
    void addSpheresOf(RigidBody* body);
    void addSphere(RigidBody* body, Point const& centre, float radiusSquared);

    Array<Group> groups{0};
    unsigned int sphereCount = 0;
    /// The `Engine::getLayoutVersion` of the spheres; that is above 0 from the first item on.
    std::uint64_t layoutVersion = 0;
};

} // namespace tvk
