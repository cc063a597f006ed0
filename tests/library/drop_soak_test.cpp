// Shapes thrown onto hilly meshes and height fields, some of them starting inside the ground, among them capsules of a
// centimetre and points, which roll fast and sag below a surface by a rounding. The long run,
// TOVAK_DROP_SOAK="first count", plays `count` seeds from `first` on.

#include "shapes/tvk_rbshapeelements.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/terrain.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace test {

using namespace tvk;

namespace {

enum Ground { MESH, HEIGHT_FIELD };
enum Shape { SPHERE, CAPSULE, BOX, PRISM, THIN_CAPSULE, POINT };
constexpr Shape shapes[] = {SPHERE, CAPSULE, BOX, PRISM, THIN_CAPSULE, POINT};
constexpr int shapeCount = sizeof(shapes) / sizeof(shapes[0]);

/// Hills in a bowl, so that what rolls stays on the ground.
float hillsInABowl(float x, float z)
{
    return 1.5f * rollingHills(x, z) + 0.01f * (x * x + z * z);
}

constexpr float seconds = 3;
constexpr float collisionEpsilon = 0.02f;
/// In one step the solver may take out twice the collision margin of penetration, and what it takes out becomes speed.
constexpr float pushOutSpeed = 2 * collisionEpsilon / timeStep;

/// Each reaches about 0.5 from its origin, but for the thin capsule, 5 cm long, and the point.
RigidBody* addShape(World& world, Shape shape, Frame const& frame)
{
    switch (shape) {
    case SPHERE:
        return world.addSphere(frame);
    case CAPSULE:
        return world.addCapsule(frame, 0.3f, 0.45f);
    case BOX:
        return world.addBox(frame);
    case THIN_CAPSULE:
        return world.addCapsule(frame, 0.015f, 0.01f);
    case POINT:
        return world.addSphere(frame, 0);
    default:
        return world.addPolyhedron(frame, prismData(6));
    }
}

/// The fastest that a shape goes when its centre starts so deep in a box slab, as it is turned, with nothing else
/// about.
float getSlabSpeed(Shape shape, Matrix const& turn, float depth)
{
    World world;
    world.addFloor();
    RigidBody* const body = addShape(world, shape, Frame(turn, Point(0, -depth, 0)));
    float peak = 0;
    for (int step = 0; step < 60; ++step) {
        world.step();
        peak = std::max(peak, body->getVelocity().getLength());
    }
    return peak;
}

struct Drop {
    Shape shape = SPHERE;
    Frame start;
    /// How fast it may go: what it gains falling from where it starts to the lowest ground, and what a slab gives it.
    float speedLimit = 0;
    RigidBody* body = nullptr;
};

/// Returns the number of bodies that broke the limits.
int playDrop(unsigned int seed, Ground ground, int bodyCount)
{
    Terrain const terrain(24, 24, hillsInABowl);
    float lowest = FLT_MAX;
    for (Point const& sample : terrain.samples)
        lowest = std::min(lowest, sample.getY());

    // The slab runs need worlds of their own, and only one world lives at a time.
    Random random(seed);
    std::vector<Drop> drops;
    for (int index = 0; index < bodyCount; ++index) {
        Drop drop;
        drop.shape = shapes[index % shapeCount];
        float const x = random.uniform(-7, 7);
        float const z = random.uniform(-7, 7);
        Matrix const turn = Matrix().rotate(randomVector(random, pi));
        bool const startsInside = random.chance(0.3f);
        // A field is solid below its surface, and a round shape leaves it upwards from any depth; a mesh has two
        // sides, so the centre stays above it.
        bool const isCentreInside = ground == HEIGHT_FIELD && (drop.shape == SPHERE || drop.shape == CAPSULE);
        float const depth = isCentreInside ? random.uniform(0.1f, 0.45f) : random.uniform(-0.4f, -0.05f);
        float const height = startsInside ? -depth : random.uniform(1, 4);
        drop.start = Frame(turn, Point(x, terrain.getHeight(x, z) + height, z));
        float const slabSpeed = startsInside ? 1.1f * getSlabSpeed(drop.shape, turn, depth) + 0.1f : 0.0f;
        drop.speedLimit =
            std::sqrt(square(slabSpeed) + 2 * gravity * (drop.start.getOrigin().getY() - lowest)) + pushOutSpeed;
        drops.push_back(drop);
    }

    World world;
    RigidBody* const floor = world.addStaticBody();
    if (ground == MESH)
        world.attach<RBTriangleMeshElement>(floor, world.make<Mesh>(terrain.toMesh()));
    else
        world.attach<RBHeightFieldElement>(floor, world.make<HeightField>(terrain));
    // Bodies that met could hand each other the energy of their falls, so each meets the ground alone.
    constexpr unsigned int bodyLayer = 2;
    world.engine.enableInteractionLayer(getElement(floor)->getInteractionLayer(), bodyLayer);
    world.engine.disableInteractionLayer(bodyLayer, bodyLayer);
    for (Drop& drop : drops) {
        drop.body = addShape(world, drop.shape, drop.start);
        getElement(drop.body)->setInteractionLayer(bodyLayer);
    }

    std::vector<float> peaks(drops.size());
    for (int step = 0; step < static_cast<int>(seconds / timeStep); ++step) {
        world.step();
        for (std::size_t index = 0; index < drops.size(); ++index)
            peaks[index] = std::max(peaks[index], drops[index].body->getVelocity().getLength());
    }

    int faults = 0;
    for (std::size_t index = 0; index < drops.size(); ++index) {
        Point const origin = drops[index].body->getOrigin();
        // What rolls off the grid falls past its edge.
        if (std::fabs(origin.getX()) > 0.5f * terrain.xSize || std::fabs(origin.getZ()) > 0.5f * terrain.zSize)
            continue;
        // A point rests a rounding below the surface, well within the margin.
        bool const isBelow = origin.getY() < terrain.getHeight(origin.getX(), origin.getZ()) - collisionEpsilon / 2;
        bool const isTooFast = peaks[index] > drops[index].speedLimit;
        EXPECT_FALSE(isBelow) << "seed " << seed << ", ground " << ground << ", body " << index << " at " << origin;
        EXPECT_FALSE(isTooFast) << "seed " << seed << ", ground " << ground << ", body " << index << " at "
                                << peaks[index] << " m/s, above " << drops[index].speedLimit;
        faults += isBelow || isTooFast ? 1 : 0;
    }
    return faults;
}

TEST(DropSoak, ShapesThrownOnHillsStayAboveThemAndGoNoFasterThanTheyFell)
{
    for (Ground ground : {MESH, HEIGHT_FIELD})
        playDrop(1, ground, 16);
}

TEST(DropSoakSlow, ManyDrops)
{
    char const* const choice = std::getenv("TOVAK_DROP_SOAK");
    if (!choice)
        GTEST_SKIP() << "TOVAK_DROP_SOAK chooses the seeds";
    unsigned int first = 0;
    unsigned int count = 0;
    EXPECT_EQ(std::sscanf(choice, "%u %u", &first, &count), 2) << choice;
    int faults = 0;
    for (unsigned int seed = first; seed < first + count; ++seed) {
        for (Ground ground : {MESH, HEIGHT_FIELD})
            faults += playDrop(seed, ground, 40);
    }
    std::printf("%d bodies broke the limits in %u drops of 40\n", faults, 2 * count);
}

} // namespace

} // namespace test
