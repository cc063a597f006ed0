// Levels as a game builds them from a two-sided triangle mesh, each beside the same level built from boxes: what rests,
// slides or tumbles in the mesh keeps to the laws that it keeps to among the boxes.

#include "shapes/tvk_rbshapeelements.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/terrain.h"
#include "support/world.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tvk;
using namespace test;

namespace {

/// A rectangle of the level, open on the side of `across` x `along`; as a box, it is the face of a slab 1 m thick.
struct Panel {
    Point centre;
    Vector across;
    Vector along;

    Vector getNormal() const { return across.cross(along).normalize(); }
};

struct Level {
    char const* name;
    std::vector<Panel> panels;
};

Level floorAndWall(bool isWallFirst)
{
    Panel const floor{{0, 0, 0}, {0, 0, 5}, {5, 0, 0}};
    Panel const wall{{0, 2.5f, 0}, {0, 2.5f, 0}, {0, 0, 5}};
    return isWallFirst ? Level{"wall, then floor", {wall, floor}} : Level{"floor, then wall", {floor, wall}};
}

/// Two faces at 45 degrees that meet along the z axis.
Level groove()
{
    return {"groove", {{{-2.5f, 2.5f, 0}, {0, 0, 5}, {2.5f, -2.5f, 0}}, {{2.5f, 2.5f, 0}, {0, 0, 5}, {2.5f, 2.5f, 0}}}};
}

/// A floor between two walls facing each other, 1.01 apart, along the z axis.
Level corridor()
{
    return {"corridor",
            {{{0, 0, 0}, {0, 0, 5}, {5, 0, 0}},
             {{-0.505f, 2.5f, 0}, {0, 2.5f, 0}, {0, 0, 5}},
             {{0.505f, 2.5f, 0}, {0, 0, 5}, {0, 2.5f, 0}}}};
}

/// A rise of 0.5 at x = 0, from the floor at y = 0 to the top at y = 0.5.
Level step()
{
    return {"step",
            {{{-2.5f, 0, 0}, {0, 0, 5}, {2.5f, 0, 0}},
             {{0, 0.25f, 0}, {0, 0, 5}, {0, 0.25f, 0}},
             {{2.5f, 0.5f, 0}, {0, 0, 5}, {2.5f, 0, 0}}}};
}

void buildMesh(World& world, Level const& level, Frame const& placement)
{
    MeshData data;
    for (Panel const& panel : level.panels) {
        Point const& c = panel.centre;
        Point const corners[] = {c - panel.across - panel.along, c + panel.across - panel.along,
                                 c + panel.across + panel.along, c - panel.across + panel.along};
        data.addTriangle(corners[0], corners[1], corners[2]);
        data.addTriangle(corners[0], corners[2], corners[3]);
    }
    world.attach<RBTriangleMeshElement>(world.addStaticBody(placement), world.make<Mesh>(data));
}

void buildBoxes(World& world, Level const& level, Frame const& placement)
{
    for (Panel const& panel : level.panels) {
        Vector const normal = panel.getNormal();
        Frame const frame(Matrix(Vector(panel.across).normalize(), Vector(panel.along).normalize(), normal),
                          panel.centre - normal * 0.5f);
        world.addBox(placement.transformToParent(frame), {2 * panel.across.getLength(), 2 * panel.along.getLength(), 1},
                     0);
    }
}

enum Shape { BOX, CUBE, PRISM };

/// The level as a two-sided mesh, or as the boxes that it is made of.
void buildLevel(World& world, Level const& level, Frame const& placement, bool isMesh)
{
    if (isMesh)
        buildMesh(world, level, placement);
    else
        buildBoxes(world, level, placement);
}

/// Each reaches 0.5 from its centre along the level's axes.
RigidBody* addShape(World& world, Shape shape, Frame const& frame)
{
    switch (shape) {
    case BOX:
        return world.addBox(frame);
    case CUBE:
        return world.addPolyhedron(frame, cubeData());
    default:
        return world.addPolyhedron(frame, prismData(6, 0.5f / std::cos(pi / 6)));
    }
}

struct Course {
    float peakSpeed = 0;
    /// The most that the energy per unit mass, with gravity's, rose over its start.
    float energyGain = 0;
    /// The centre at the end, in the level's frame.
    Point end;
};

float getEnergy(RigidBody const* body, Frame const& placement)
{
    return body->getKineticEnergy() / body->getMass() + gravity * placement.transformToLocal(body->getOrigin()).getY();
}

/// Two seconds.
Course play(World& world, RigidBody* body, Frame const& placement)
{
    Course course;
    float const start = getEnergy(body, placement);
    for (int step = 0; step < 120; ++step) {
        world.step();
        course.peakSpeed = std::max(course.peakSpeed, body->getVelocity().getLength());
        course.energyGain = std::max(course.energyGain, getEnergy(body, placement) - start);
    }
    course.end = placement.transformToLocal(body->getOrigin());
    return course;
}

/// How far the point lies in front of the panel when it lies over it, and infinity when not.
float getHeightOver(Panel const& panel, Point const& point)
{
    Vector const offset = point - panel.centre;
    for (Vector const& side : {panel.across, panel.along}) {
        if (std::fabs(offset.dot(side)) > side.getLengthSquared())
            return INFINITY;
    }
    return offset.dot(panel.getNormal());
}

struct Start {
    Level level;
    Shape shape;
    /// In the level's frame.
    Frame frame;
    Vector velocity;
};

/// The level built from boxes sets the limits for the level built from a mesh: no faster than 10% and 0.3 m/s over
/// the boxes' peak, no more energy than 0.3 J/kg over theirs, and the centre never behind a panel.
void expectToKeepToTheBoxesLaws(Start const& start)
{
    Frame const placements[] = {Frame(), Frame(Matrix().rotate({0, 0.7f, 0}), Point(30, 0, -20)),
                                Frame(Matrix().rotate(Vector(1, 2, 3).normalize() * 2.5f), Point(-10, 40, 1000))};
    for (Frame const& placement : placements) {
        SCOPED_TRACE(testing::Message() << start.level.name << ", shape " << start.shape << " at "
                                        << start.frame.getOrigin() << ", level placed at " << placement);
        Course courses[2];
        for (bool const isMesh : {false, true}) {
            World world;
            world.setGravity(placement.transformToParent(Vector(0, -gravity, 0)));
            buildLevel(world, start.level, placement, isMesh);
            RigidBody* const body = addShape(world, start.shape, placement.transformToParent(start.frame));
            body->setVelocity(placement.transformToParent(start.velocity), true);
            courses[isMesh] = play(world, body, placement);
        }

        Course const& mesh = courses[true];
        Course const& boxes = courses[false];
        EXPECT_LE(mesh.peakSpeed, 1.1f * boxes.peakSpeed + 0.3f) << boxes.peakSpeed;
        EXPECT_LE(mesh.energyGain, boxes.energyGain + 0.3f) << boxes.energyGain;
        for (Panel const& panel : start.level.panels)
            EXPECT_GE(getHeightOver(panel, mesh.end), 0) << mesh.end;
    }
}

TEST(MeshLevels, ABodyInACornerOrAGrooveStaysThere)
{
    Frame const inCorner = at(0.5f, 0.5f, 0);
    Frame const inGroove(Matrix().rotate({0, 0, pi / 4}), Point(0, std::sqrt(0.5f), 0));
    for (Shape const shape : {BOX, CUBE}) {
        for (bool const isWallFirst : {false, true}) {
            expectToKeepToTheBoxesLaws({floorAndWall(isWallFirst), shape, inCorner, {}});
            expectToKeepToTheBoxesLaws({floorAndWall(isWallFirst), shape, at(2, 0.5f, 0.3f), {-5, 0, 0}});
        }
        expectToKeepToTheBoxesLaws({groove(), shape, inGroove, {}});
    }
}

/// A body 1 m wide scrapes along one wall or both: the wall it touches pushes it back, whichever of the two is nearer.
TEST(MeshLevels, ABodySlidingAlongACorridorBarelyWiderThanItStaysInIt)
{
    for (Shape const shape : {BOX, CUBE}) {
        expectToKeepToTheBoxesLaws(
            {corridor(), shape, Frame(Matrix().rotate({0, 0.02f, 0}), Point(0, 0.5f, -3)), {0, 0, 5}});
        expectToKeepToTheBoxesLaws({corridor(), shape, at(0.1f, 0.5f, -3), {-1, 0, 5}});
    }
}

} // namespace

namespace {

TEST(MeshLevels, ABodyAtTheEdgeOfAStepTipsOffAsFromBoxes)
{
    for (Shape const shape : {BOX, CUBE, PRISM}) {
        for (float const x : {-0.1f, 0.0f, 0.2f, 0.4f})
            expectToKeepToTheBoxesLaws({step(), shape, at(x, 1.0f, 0.1f), {}});
        expectToKeepToTheBoxesLaws({step(), shape, at(-2, 0.5f, 0.1f), {4, 0, 0}});
    }
}

} // namespace

namespace {

/// The faces of a box of half sides `half` placed by `frame`, as a level built from blocks lays them.
void addBlock(MeshData& mesh, Frame const& frame, Vector const& half)
{
    auto const corner = [&](int k) {
        return frame.transformToParent(
            Point(k & 4 ? half[0] : -half[0], k & 2 ? half[1] : -half[1], k & 1 ? half[2] : -half[2]));
    };
    constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {1, 5, 7, 3}, {7, 6, 2, 3}, {0, 2, 6, 4}};
    for (auto const& face : faces) {
        mesh.addTriangle(corner(face[0]), corner(face[1]), corner(face[2]));
        mesh.addTriangle(corner(face[0]), corner(face[2]), corner(face[3]));
    }
}

/// A ball rolls off a cliff onto the floor and on up a ramp of 7.6 degrees laid on the floor. At the ramp's foot it
/// touches the floor and the ramp with nearly the same normal, and the one contact that it keeps for them must be the
/// ramp's, or it rolls on into the ramp along the floor that runs under it.
TEST(MeshLevels, ABallRollsUpAGentleRampLaidOnTheFloor)
{
    float const angle = 0.132568747f;
    Matrix const turn = Matrix().rotate({0, 0, angle});
    struct Block {
        Frame frame;
        Vector half;
    };
    Block const blocks[] = {
        {at(0, -0.5f, 0), {12, 0.5f, 12}},
        {at(-7.5f, 1.25f, 3.5f), {3.5f, 1.25f, 3}},
        {Frame(turn, Point(-2, 0, 3.5f) + turn.getColumnVector(0) * 3 - turn.getColumnVector(1) * 1.5f), {3, 1.5f, 3}}};
    constexpr float radius = 0.241856977f;
    for (bool const isMesh : {false, true}) {
        SCOPED_TRACE(isMesh ? "mesh" : "boxes");
        World world;
        if (isMesh) {
            MeshData mesh;
            for (Block const& block : blocks)
                addBlock(mesh, block.frame, block.half);
            world.attach<RBTriangleMeshElement>(world.addStaticBody(), world.make<Mesh>(mesh));
        } else {
            for (Block const& block : blocks)
                world.addBox(block.frame, block.half * 2, 0);
        }
        RigidBody* const ball = world.addSphere(at(-6.23145151f, 2.74070501f, 4.79390812f), radius);
        ball->setVelocity({3.2893486f, 0, 0}, true);

        world.run(3);

        // Over the ramp, in front of its top face.
        Point const end = ball->getOrigin();
        ASSERT_GT(end.getX(), -2);
        EXPECT_GT(turn.getColumnVector(1).dot(end - Point(-2, 0, 0)), radius - margin) << end;
    }
}

} // namespace

namespace {

struct Slide {
    float hop = 0;
    float veer = 0;
};

TEST(MeshLevels, ABoxSlidesOverTheSeamsOfAFlatMeshOrFieldAsOverASlab)
{
    enum Ground { SLAB, MESH, FIELD };
    for (Shape const shape : {BOX, CUBE}) {
        for (float const heading : {0.0f, 0.3f, pi / 4}) {
            Slide slides[3];
            for (Ground const ground : {SLAB, MESH, FIELD}) {
                SCOPED_TRACE(testing::Message()
                             << "shape " << shape << ", heading " << heading << ", ground " << ground);
                World world;
                Terrain const cells(30, 30);
                if (ground == SLAB)
                    world.addFloor();
                else if (ground == MESH)
                    world.attach<RBTriangleMeshElement>(world.addStaticBody(), world.make<Mesh>(cells.toMesh()));
                else
                    world.attach<RBHeightFieldElement>(world.addStaticBody(), world.make<HeightField>(cells));
                // Off the grid's lines, 8 m/s along the heading, with its sides along and across it.
                Vector const along(std::cos(heading), 0, std::sin(heading));
                RigidBody* const body = addShape(
                    world, shape, Frame(Matrix().rotate({0, -heading, 0}), Point(0.3f, 0.5f, 0.2f) - along * 8));
                body->setVelocity(along * 8, true);
                Point const start = body->getOrigin();
                for (int step = 0; step < 90; ++step) {
                    world.step();
                    Vector const travel = body->getOrigin() - start;
                    slides[ground].hop = std::max(slides[ground].hop, travel.getY());
                    slides[ground].veer =
                        std::max(slides[ground].veer, (travel - along * travel.dot(along)).getLength());
                }
            }
            for (Ground const ground : {MESH, FIELD}) {
                EXPECT_LE(slides[ground].hop, slides[SLAB].hop + 0.01f) << shape << ", " << heading << ", " << ground;
                EXPECT_LE(slides[ground].veer, slides[SLAB].veer + 0.02f) << shape << ", " << heading << ", " << ground;
            }
        }
    }
}

} // namespace

namespace {

/// The lowest that the capsule's core comes above the level's floor, in two seconds.
float getLowestCore(World& world, RigidBody* capsule, float halfCore, Frame const& placement)
{
    float lowest = INFINITY;
    for (int step = 0; step < 120; ++step) {
        world.step();
        Frame const frame = placement.transformToLocal(capsule->getFrame());
        for (float end : {-halfCore, halfCore})
            lowest = std::min(lowest, frame.transformToParent(Point(0, end, 0)).getY());
    }
    return lowest;
}

/// Thin capsules roll fast, and turn the anchors of their lasting contacts away from the ground in every step.
TEST(MeshLevels, ASmallCapsuleStaysOnAFloorOrARampOfTwoTriangles)
{
    struct Case {
        float slope;
        float halfCore;
        float radius;
        float speed;
    };
    float const ramp = 31 * pi / 180;
    Case const cases[] = {{0, 0.02f, 0.01f, 5},
                          {0, 0.05f, 0.01f, 8},
                          {0, 0.03f, 0.02f, 8},
                          {0, 0.01f, 0.02f, 8},
                          {ramp, 0.025f, 0.025f, 0}};
    Level const floor{"floor", {{{0, 0, 0}, {0, 0, 20}, {20, 0, 0}}}};
    for (Case const& c : cases) {
        for (int heading = 0; heading < 8; ++heading) {
            float const angle = twoPi * static_cast<float>(heading) / 8;
            // Lying across the way it goes, or across the slope.
            Frame const placement(Matrix().rotate({0, 0, c.slope}));
            Vector const along(std::cos(angle), 0, std::sin(angle));
            Vector const across(-along.getZ(), 0, along.getX());
            Frame const start(Matrix(along, across, along.cross(across)), Point(0, c.radius, 0) - along * 3);
            float lowest[2];
            for (bool const isMesh : {false, true}) {
                World world;
                buildLevel(world, floor, placement, isMesh);
                RigidBody* const capsule = world.addCapsule(placement.transformToParent(start), c.halfCore, c.radius);
                capsule->setVelocity(placement.transformToParent(along * c.speed), true);
                lowest[isMesh] = getLowestCore(world, capsule, c.halfCore, placement);
            }
            // A capsule of 1 cm rocks, and its core dips through the surface of the boxes too.
            EXPECT_GT(lowest[true], std::min(lowest[false], 0.0f) - 0.002f)
                << c.slope << ", " << c.halfCore << ", " << c.radius << ", heading " << heading << "; among boxes "
                << lowest[false];
        }
    }
}

} // namespace

namespace {

TEST(MeshLevels, APointStaysOnALevelOrASlopedMesh)
{
    enum Point { SPHERE, CAPSULE_LYING, CAPSULE_STANDING };
    for (Point const point : {SPHERE, CAPSULE_LYING, CAPSULE_STANDING}) {
        for (float const slope : {0.0f, 0.1f, 0.3f}) {
            for (auto const& [isGrid, height] : {std::pair(false, 0.5f), {true, 0.5f}, {false, 0.0f}}) {
                SCOPED_TRACE(testing::Message()
                             << "point " << point << ", slope " << slope << ", grid " << isGrid << ", from " << height);
                if (point == CAPSULE_STANDING && height == 0)
                    continue;
                World world;
                Frame const placement(Matrix().rotate({slope, 0, 0.3f * slope}));
                Level const floor{"floor", {{{0, 0, 0}, {0, 0, 20}, {20, 0, 0}}}};
                if (isGrid)
                    world.attach<RBTriangleMeshElement>(world.addStaticBody(placement),
                                                        world.make<Mesh>(Terrain(20, 20, flatAt(0), 2).toMesh()));
                else
                    buildMesh(world, floor, placement);
                // Laid on the surface or dropped onto it, with no radius.
                Frame const lying(Matrix().rotate({0, 0, pi / 2}), tvk::Point(0.3f, height, 0.2f));
                RigidBody* const body =
                    point == SPHERE ? world.addSphere(placement.transformToParent(lying), 0)
                                    : world.addCapsule(placement.transformToParent(
                                                           point == CAPSULE_LYING ? lying : at(0.3f, height, 0.2f)),
                                                       0.05f, 0);
                float lowest = INFINITY;
                for (int step = 0; step < 240; ++step) {
                    world.step();
                    lowest = std::min(lowest, placement.transformToLocal(body->getOrigin()).getY());
                }
                EXPECT_GT(lowest, -margin);
            }
        }
    }
}

} // namespace

namespace {

/// A capsule dropped on its end topples, and in the step in which it lands its far end may swing through the surface
/// nearly flat. That end is pushed back out on the side it came from, however shallow it crosses, as a slab's face
/// pushes it.
TEST(MeshLevels, AThinCapsuleDroppedOnItsEndStaysOnALevelOrASlopedMesh)
{
    constexpr float halfCore = 0.05f;
    for (float const radius : {0.0f, 0.01f}) {
        for (float const slope : {0.0f, 0.1f, 0.3f}) {
            for (int drop = 0; drop <= 12; ++drop) {
                float const height = 0.2f + 0.05f * static_cast<float>(drop);
                Frame const placement(Matrix().rotate({slope, 0, 0.3f * slope}));
                Level const floor{"floor", {{{0, 0, 0}, {0, 0, 20}, {20, 0, 0}}}};
                float lowest[2];
                for (bool const isMesh : {false, true}) {
                    World world;
                    buildLevel(world, floor, placement, isMesh);
                    RigidBody* const capsule = world.addCapsule(
                        placement.transformToParent(at(0.3f, radius + halfCore + height, 0.2f)), halfCore, radius);
                    lowest[isMesh] = getLowestCore(world, capsule, halfCore, placement);
                }
                EXPECT_GT(lowest[true], std::min(lowest[false], radius - margin) - 0.002f)
                    << "radius " << radius << ", slope " << slope << ", from " << height << "; on boxes "
                    << lowest[false];
            }
        }
    }
}

} // namespace
