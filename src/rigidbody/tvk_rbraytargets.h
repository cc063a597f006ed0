#pragma once

#include "math/tvk_direction.h"
#include "math/tvk_vectorlanes.h"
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
        VectorLanes const start{origin.getX(), origin.getY(), origin.getZ()};
        VectorLanes const heading{direction.getX(), direction.getY(), direction.getZ()};
        RigidBody* visited = nullptr;
        for (Group const& group : groups) {
            VectorLanes const centre{Lanes::load(group.x), Lanes::load(group.y), Lanes::load(group.z)};
            VectorLanes const toCentre = centre - start;
            VectorLanes const across = toCentre - heading * heading.dot(toCentre);
            LaneMask const isNear = min(across.dot(across), toCentre.dot(toCentre)) < Lanes::load(group.radiusSquared);
            if (!isNear.any())
                continue;
            for (unsigned int lane = 0; lane < groupSize; ++lane) {
                if (isNear[lane] && group.bodies[lane] != visited) {
                    visited = group.bodies[lane];
                    visit(visited);
                }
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

    void addSpheresOf(RigidBody* body);
    void addSphere(RigidBody* body, Point const& centre, float radiusSquared);

    Array<Group> groups{0};
    unsigned int sphereCount = 0;
    /// The `Engine::getLayoutVersion` of the spheres; that is above 0 from the first item on.
    std::uint64_t layoutVersion = 0;
};

} // namespace tvk
