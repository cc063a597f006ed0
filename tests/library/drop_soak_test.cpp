// Shapes of 0.1 to 1 m thrown onto hilly meshes and height fields or sent sliding over them, some of them starting
// inside the ground, and among them capsules of a centimetre and points, which roll fast and sag below a surface by a
// rounding. The long run, TOVAK_DROP_SOAK="first count", plays `count` seeds from `first` on.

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

/// Each reaches about half its size from its origin, but for the thin capsule, 5 cm long, and the point.
RigidBody* addShape(World& world, Shape shape, float size, Frame const& frame)
{
    switch (shape) {
    case SPHERE:
        return world.addSphere(frame, 0.5f * size);
    case CAPSULE:
        return world.addCapsule(frame, 0.3f * size, 0.45f * size);
    case BOX:
        return world.addBox(frame, Vector(size, size, size));
    case THIN_CAPSULE:
        return world.addCapsule(frame, 0.015f, 0.01f);
    case POINT:
        return world.addSphere(frame, 0);
    default:
        return world.addPolyhedron(frame, prismData(6, 0.5f * size, 0.5f * size));
    }
}

/// How far a shape reaches down from its origin, unturned.
float getHalfHeight(Shape shape, float size)
{
    switch (shape) {
    case CAPSULE:
        return 0.75f * size;
    case THIN_CAPSULE:
        return 0.025f;
    case POINT:
        return 0;
    default:
        return 0.5f * size;
    }
}

/// The fastest that a shape goes when its centre starts so deep in a box slab, as it is turned, with nothing else
/// about.
float getSlabSpeed(Shape shape, float size, Matrix const& turn, float depth)
{
    World world;
    world.addFloor();
    RigidBody* const body = addShape(world, shape, size, Frame(turn, Point(0, -depth, 0)));
    float peak = 0;
    for (int step = 0; step < 60; ++step) {
        world.step();
        peak = std::max(peak, body->getVelocity().getLength());
    }
    return peak;
}

/// The ground's upward normal over (x, z), from its heights close by.
Direction getNormal(Terrain const& terrain, float x, float z)
{
    constexpr float step = 0.01f;
    return Direction(terrain.getHeight(x - step, z) - terrain.getHeight(x + step, z), 2 * step,
                     terrain.getHeight(x, z - step) - terrain.getHeight(x, z + step));
}

/// The rotation vector that turns the up axis onto `normal`.
Vector getTiltOnto(Direction const& normal)
{
    Vector const axis = Vector(0, 1, 0).cross(normal);
    float const sine = axis.getLength();
    return sine > 0 ? axis * (std::atan2(sine, normal.getY()) / sine) : Vector();
}

struct Drop {
    Shape shape = SPHERE;
    float size = 1;
    Frame start;
    Vector velocity;
    /// How fast it may go: what it gains falling from where it starts to the lowest ground, and what a slab gives it.
    float speedLimit = 0;
    RigidBody* body = nullptr;
};

/// Returns the number of bodies that broke the limits.
int playDrop(unsigned int seed, Ground groundKind, int bodyCount)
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
        // Small shapes cross a cell, or their own size, in a step or two.
        drop.size = random.chance(0.5f) ? random.uniform(0.1f, 0.3f) : 1.0f;
        float const x = random.uniform(-7, 7);
        float const z = random.uniform(-7, 7);
        Point const ground(x, terrain.getHeight(x, z), z);
        Matrix turn = Matrix().rotate(randomVector(random, pi));
        float const kind = random.uniform(0, 1);
        float slabSpeed = 0;
        if (kind < 0.3f) {
            // Starting inside. A field is solid below its surface, and a round shape leaves it upwards from any
            // depth; a mesh has two sides, so the centre stays above it.
            bool const isCentreInside = groundKind == HEIGHT_FIELD && (drop.shape == SPHERE || drop.shape == CAPSULE);
            float const depth =
                drop.size * (isCentreInside ? random.uniform(0.1f, 0.45f) : random.uniform(-0.4f, -0.05f));
            drop.start = Frame(turn, ground - Vector(0, depth, 0));
            slabSpeed = 1.1f * getSlabSpeed(drop.shape, drop.size, turn, depth) + 0.1f;
        } else if (kind < 0.6f) {
            // Sliding at up to 10 m/s, standing on the ground's slope and headed anywhere along it.
            Direction const normal = getNormal(terrain, x, z);
            float const heading = random.uniform(0, twoPi);
            turn = Matrix().rotate({0, heading, 0}).rotate(getTiltOnto(normal));
            drop.start = Frame(turn, ground + normal.scale(getHalfHeight(drop.shape, drop.size) + 0.01f));
            drop.velocity = normal.getPerpendicularProjection(Vector(std::cos(heading), 0, std::sin(heading)));
            drop.velocity = drop.velocity.normalize() * random.uniform(2, 10);
        } else {
            drop.start = Frame(turn, ground + Vector(0, random.uniform(1, 4), 0));
        }
        drop.speedLimit = std::sqrt(square(slabSpeed) + drop.velocity.getLengthSquared() +
                                    2 * gravity * (drop.start.getOrigin().getY() - lowest)) +
                          pushOutSpeed;
        drops.push_back(drop);
    }

    World world;
    RigidBody* const floor = world.addStaticBody();
    if (groundKind == MESH)
        world.attach<RBTriangleMeshElement>(floor, world.make<Mesh>(terrain.toMesh()));
    else
        world.attach<RBHeightFieldElement>(floor, world.make<HeightField>(terrain));
    // Bodies that met could hand each other the energy of their falls, so each meets the ground alone.
    constexpr unsigned int bodyLayer = 2;
    world.engine.enableInteractionLayer(getElement(floor)->getInteractionLayer(), bodyLayer);
    world.engine.disableInteractionLayer(bodyLayer, bodyLayer);
    for (Drop& drop : drops) {
        drop.body = addShape(world, drop.shape, drop.size, drop.start);
        drop.body->setVelocity(drop.velocity, true);
        getElement(drop.body)->setInteractionLayer(bodyLayer);
    }

    // What rolls off the grid falls past its edge.
    auto const isOverGrid = [&](Point const& point) {
        return std::fabs(point.getX()) < 0.5f * terrain.xSize && std::fabs(point.getZ()) < 0.5f * terrain.zSize;
    };
    // A point rests a rounding below the surface. Sliding fast into a bend of the hills, it dips into the ground before
    // its contact stops it, as every shape does, by up to the collision margin; a larger shape's centre stays above.
    auto const isAbove = [&](Point const& point) {
        return point.getY() >= terrain.getHeight(point.getX(), point.getZ()) - collisionEpsilon;
    };
    std::vector<float> peaks(drops.size());
    // A centre that starts inside must rise, and once above the ground it stays there.
    std::vector<char> hasRisen(drops.size());
    std::vector<char> hasSunk(drops.size());
    for (int step = 0; step < static_cast<int>(seconds / timeStep); ++step) {
        world.step();
        for (std::size_t index = 0; index < drops.size(); ++index) {
            RigidBody const* const body = drops[index].body;
            peaks[index] = std::max(peaks[index], body->getVelocity().getLength());
            if (isOverGrid(body->getOrigin())) {
                bool const above = isAbove(body->getOrigin());
                hasSunk[index] = hasSunk[index] || (hasRisen[index] && !above);
                hasRisen[index] = hasRisen[index] || above;
            }
        }
    }

    int faults = 0;
    for (std::size_t index = 0; index < drops.size(); ++index) {
        Point const origin = drops[index].body->getOrigin();
        if (!isOverGrid(origin))
            continue;
        bool const isBelow = hasSunk[index] || !isAbove(origin);
        bool const isTooFast = peaks[index] > drops[index].speedLimit;
        EXPECT_FALSE(isBelow) << "seed " << seed << ", ground " << groundKind << ", body " << index << " at " << origin;
        EXPECT_FALSE(isTooFast) << "seed " << seed << ", ground " << groundKind << ", body " << index << " at "
                                << peaks[index] << " m/s, above " << drops[index].speedLimit;
        faults += isBelow || isTooFast ? 1 : 0;
    }
    return faults;
}

TEST(DropSoak, ShapesThrownOnHillsStayAboveThemAndGoNoFasterThanTheyFell)
{
    // Among this seed's drops are small shapes sent sliding fast into slopes.
    for (Ground ground : {MESH, HEIGHT_FIELD})
        playDrop(20, ground, 40);
}

TEST(DropSoakSlow, ManyDrops)
{
    char const* const choice = std::getenv("TOVAK_DROP_SOAK");
    if (!choice)
        GTEST_SKIP() << "it runs when TOVAK_DROP_SOAK names its seeds, as \"FIRST COUNT\"";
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
