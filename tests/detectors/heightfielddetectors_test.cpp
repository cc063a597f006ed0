// The detectors that a host can register for height fields, in place of the mesh detectors.
#include "detectors/tvk_rbboxheightfielddetector.h"
#include "detectors/tvk_rbheightfielddetectors.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/terrain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

/// What a host does to have its height fields met by their own detectors.
void registerFieldDetectors(Engine& engine)
{
    engine.registerVolatileInteraction(SPHERE_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBHeightFieldSphereDetector);
    engine.registerVolatileInteraction(CAPSULE_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBCapsuleHeightFieldDetector);
    engine.registerVolatileInteraction(BOX_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBBoxHeightFieldDetector);
    engine.registerVolatileInteraction(CONVEX_POLYHEDRON_ELEMENT, HEIGHT_FIELD_ELEMENT,
                                       new RBConvexPolyhedronHeightFieldDetector);
}

/// A world with one field and the four detectors. Frames and points that it takes are in the field's frame.
class FieldWorld : public World {
public:
    FieldWorld(Terrain const& terrain, Frame const& frame) : frame(frame), field(make<HeightField>(terrain))
    {
        registerFieldDetectors(engine);
        ground = addStaticBody(frame);
        attach<RBHeightFieldElement>(ground, field);
        setGravity({});
    }

    Frame place(Frame const& local) const { return frame.transformToParent(local); }
    Vector getUp() const { return frame.getYAxis(); }

    Frame const frame;
    HeightField* const field;
    RigidBody* ground = nullptr;
};

Frame const fieldFrames[] = {Frame(), Frame(Matrix().rotate({0.9f, 0.4f, -1.7f}), {30, -7, 12})};

/// How a body meets a height field: through the mesh detectors that the module registers, or through the field's own
/// detectors. Or it meets the same triangles as a mesh.
enum Ground { FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR, MESH };

/// A world whose ground is a terrain in one of its forms, placed by `frame`, with gravity along the ground's -y.
class GroundWorld : public World {
public:
    GroundWorld(Terrain const& terrain, Ground ground, Frame const& frame = {}) : frame(frame), terrain(terrain)
    {
        if (ground == FIELD_BY_OWN_DETECTOR)
            registerFieldDetectors(engine);
        RigidBody* const body = addStaticBody(frame);
        if (ground == MESH)
            attach<RBTriangleMeshElement>(body, make<Mesh>(terrain.toMesh()));
        else
            attach<RBHeightFieldElement>(body, make<HeightField>(terrain));
        setGravity(frame.getYAxis() * -gravity);
    }

    /// A point's height above the surface, in the ground's frame.
    float getHeightAboveGround(Point const& point) const
    {
        Point const local = frame.transformToLocal(point);
        return local.getY() - terrain.getHeight(local.getX(), local.getZ());
    }
    bool isOverGround(Point const& point) const
    {
        Point const local = frame.transformToLocal(point);
        return std::fabs(local.getX()) < 0.5f * terrain.xSize && std::fabs(local.getZ()) < 0.5f * terrain.zSize;
    }
    /// Kinetic and potential, for each kilogram.
    float getEnergy(RigidBody const* body) const
    {
        return body->getKineticEnergy() / body->getMass() + gravity * frame.transformToLocal(body->getOrigin()).getY();
    }

    Frame const frame;
    Terrain const terrain;
};

/// In one step the solver may take out twice the collision margin of penetration, and what it takes out becomes speed.
constexpr float pushOutSpeed = 2 * margin / timeStep;
/// What a body may gain above the energy it starts with, for each kilogram: being lifted out of a penetration within
/// the collision margin, and the speed that this gives.
constexpr float energyAllowance = gravity * margin + 0.5f * pushOutSpeed * pushOutSpeed;

/// The most energy for each kilogram that the body has at the end of any of the next `steps` steps.
float getHighestEnergy(GroundWorld& world, RigidBody* body, int steps)
{
    float most = world.getEnergy(body);
    for (int step = 0; step < steps; ++step) {
        world.step();
        most = std::max(most, world.getEnergy(body));
    }
    return most;
}

struct Shape {
    char const* name;
    /// In how many points it stands on level ground, away from the grid's lines.
    std::size_t feet;
    /// Unturned, it reaches 0.5 up and down.
    RigidBody* (*add)(World& world, Frame const& frame);
};

Shape const shapes[] = {
    {"sphere", 1, [](World& world, Frame const& frame) { return world.addSphere(frame); }},
    {"capsule", 2,
     [](World& world, Frame const& frame) {
         return world.addCapsule(frame.transformToParent(Frame(Matrix().rotate({0, 0, pi / 2}))), 1, 0.5f);
     }},
    {"box", 4, [](World& world, Frame const& frame) { return world.addBox(frame); }},
    {"prism", 5, [](World& world, Frame const& frame) { return world.addPolyhedron(frame, prismData(5, 0.7f)); }},
};

/// Lying, its ends are nearer to the grid's lines, where the cells beside offer points of their sides.
Shape const shortCapsule = {
    "short capsule", 2, [](World& world, Frame const& frame) {
        return world.addCapsule(frame.transformToParent(Frame(Matrix().rotate({0, 0, pi / 2}))), 0.6f, 0.5f);
    }};

template <class Test>
void forEachShapeAndField(Test test)
{
    for (Frame const& frame : fieldFrames) {
        for (Shape const& shape : shapes) {
            SCOPED_TRACE(testing::Message() << shape.name << " on field " << &frame - fieldFrames);
            test(shape, frame);
        }
    }
}

TEST(HeightFieldDetectors, DroppedShapesComeToRestAndSleep)
{
    forEachShapeAndField([](Shape const& shape, Frame const& frame) {
        for (Point const start : {Point(0.4f, 1.5f, 0.3f), Point(0, 1.5f, 0)}) {
            FieldWorld world(Terrain(10, 8, flatAt(0.25f)), frame);
            world.setGravity(world.getUp() * -gravity);
            RigidBody* const body = shape.add(world, world.place(Frame(Matrix().rotate({0, 0.2f, 0.15f}), start)));

            world.run(5);

            EXPECT_FALSE(body->isActive());
            EXPECT_NEAR(frame.transformToLocal(body->getOrigin()).getY(), 0.75f, 0.025f);
        }
    });
}

TEST(HeightFieldDetectors, OnASlopeContactsHaveItsNormalAndTheDistanceAlongIt)
{
    forEachShapeAndField([](Shape const& shape, Frame const& frame) {
        // The cells are longer in z than in x.
        Terrain slope(10, 10, [](float x, float z) { return 0.4f * x - 0.3f * z * 1.5f; });
        slope.zSize *= 1.5f;
        Direction const normal(-0.4f, 1, 0.3f);
        Matrix const tilt = Matrix().rotate(Vector(0, 1, 0).cross(normal).normalize() * std::acos(normal.getY()));
        Random random(2);
        for (int trial = 0; trial < 10; ++trial) {
            FieldWorld world(slope, frame);
            Point const foot = normal.getPerpendicularProjection(randomVector(random, 2));
            float const gap = random.uniform(-0.01f, 0.015f);
            RigidBody* const body = shape.add(world, world.place(Frame(tilt, foot + normal.scale(0.5f + gap))));

            Contacts const contacts = stepAndGetContacts(world);

            EXPECT_NEAR(getLeastError(contacts), gap - margin / 2, 1e-4f);
            std::size_t feet = 0;
            for (RBContactConstraint const* row : contacts) {
                EXPECT_EQ(row->getBody1(), body);
                EXPECT_NEAR(normal.dot(frame.transformToLocal(row->getPoint())), 0, margin);
                feet += isNear(frame.transformToLocal(row->getAxis1()), -Vector(normal), 1e-3f) ? 1 : 0;
            }
            EXPECT_EQ(feet, shape.feet);
        }
    });
}

TEST(HeightFieldDetectors, OnlyAFallTowardsTheFieldWidensTheReach)
{
    forEachShapeAndField([](Shape const& shape, Frame const& frame) {
        for (float turn : {0.0f, pi}) {
            for (float fall : {3.0f, 1.0f, -3.0f}) {
                SCOPED_TRACE(testing::Message() << "turned by " << turn << ", falling at " << fall);
                // The peak far off keeps the shape within the field's bounds.
                FieldWorld world(Terrain(12, 12, [](float x, float) { return x > 5 ? 2.0f : 0.0f; }), frame);
                float const gap = 0.05f;
                RigidBody* const body =
                    shape.add(world, world.place(Frame(Matrix().rotate({turn, 0, 0}), {-3.5f, 0.5f + gap, 3.5f})));
                body->setVelocity(world.getUp() * -fall, true);
                // A spin about the vertical adds nothing, when it is taken at the right point.
                body->setAngularVelocity(world.getUp() * 5, true);

                EXPECT_EQ(!stepAndGetContacts(world).empty(), fall * timeStep + margin > gap);
            }
        }
    });
}

TEST(HeightFieldDetectors, ASphereCentreOnOrBelowTheSurfaceIsPushedUp)
{
    for (Shape const& shape : {shapes[0], shapes[1]}) {
        for (Frame const& frame : fieldFrames) {
            for (float depth : {0.0f, 0.1f}) {
                SCOPED_TRACE(testing::Message() << shape.name << " " << depth << " deep");
                FieldWorld world(Terrain(4, 4, flatAt(0), 4), frame);
                shape.add(world, world.place(at(2, -depth, 1.5f)));

                Contacts const contacts = stepAndGetContacts(world);

                ASSERT_EQ(contacts.size(), shape.feet);
                for (RBContactConstraint const* row : contacts) {
                    EXPECT_TRUE(isNear(row->getAxis1(), -world.getUp(), 1e-4f));
                    EXPECT_NEAR(row->getConstraintError(), -depth - 0.5f - margin / 2, 1e-4f);
                }
            }
        }
    }
}

TEST(HeightFieldDetectors, ARoundShapeBelowAFieldRisesAndOneBelowAMeshSinks)
{
    enum Round { SPHERE, CAPSULE_LYING, CAPSULE_STANDING };
    struct Case {
        Ground ground;
        Round round;
        /// How far the centre of the shape's upper end is below the surface.
        float depth;
    };
    Case const cases[] = {
        {FIELD_BY_MODULE, SPHERE, 0.05f},
        {FIELD_BY_MODULE, SPHERE, 0.1f},
        {FIELD_BY_MODULE, CAPSULE_LYING, 0.05f},
        {FIELD_BY_MODULE, CAPSULE_STANDING, 0.05f},
        {FIELD_BY_OWN_DETECTOR, SPHERE, 0.05f},
        {FIELD_BY_OWN_DETECTOR, SPHERE, 0.1f},
        {FIELD_BY_OWN_DETECTOR, CAPSULE_LYING, 0.05f},
        {FIELD_BY_OWN_DETECTOR, CAPSULE_STANDING, 0.05f},
        {MESH, SPHERE, 0.05f},
        {MESH, CAPSULE_LYING, 0.05f},
    };
    Terrain const terrain(8, 8);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "ground " << c.ground << ", shape " << c.round << ", depth " << c.depth);
        std::unique_ptr<World> world;
        if (c.ground == FIELD_BY_OWN_DETECTOR) {
            world = std::make_unique<FieldWorld>(terrain, Frame());
        } else {
            world = std::make_unique<World>();
            world->setGravity({});
            RigidBody* const ground = world->addStaticBody();
            if (c.ground == MESH)
                world->attach<RBTriangleMeshElement>(ground, world->make<Mesh>(terrain.toMesh()));
            else
                world->attach<RBHeightFieldElement>(ground, world->make<HeightField>(terrain));
        }
        float radius = 0.5f;
        float halfCore = 0;
        RigidBody* body = nullptr;
        if (c.round == SPHERE) {
            body = world->addSphere(at(0.3f, -c.depth, 0.4f));
        } else {
            radius = 0.25f;
            bool const standing = c.round == CAPSULE_STANDING;
            halfCore = standing ? 0.5f : 0;
            body = world->addCapsule(
                Frame(Matrix().rotate({0, 0, standing ? 0 : pi / 2}), Point(0.3f, -c.depth - halfCore, 0.4f)), 0.5f,
                radius);
        }

        world->run(0.5f);

        // Out of a field, the whole core stands above the surface; a mesh has two sides and lets the shape go down.
        float const lowestEnd = body->getOrigin().getY() - halfCore;
        if (c.ground == MESH)
            EXPECT_LT(lowestEnd + 2 * halfCore, -radius);
        else
            EXPECT_GE(lowestEnd, 0);
    }
}

TEST(HeightFieldDetectors, ARoundShapeStartingInsideAFieldLeavesItAsFromABoxSlab)
{
    enum Ground { BOX_SLAB, FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR };
    Terrain const terrain(8, 8);
    for (float depth : {0.1f, 0.2f, 0.3f, 0.45f}) {
        float sphereSpeed = 0;
        for (Shape const& shape : {shapes[0], shapes[1], shortCapsule}) {
            Escape escapes[3];
            for (Ground ground : {BOX_SLAB, FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR}) {
                std::unique_ptr<World> world;
                if (ground == FIELD_BY_OWN_DETECTOR) {
                    world = std::make_unique<FieldWorld>(terrain, Frame());
                    world->setGravity({0, -gravity, 0});
                } else {
                    world = std::make_unique<World>();
                    if (ground == BOX_SLAB)
                        world->addFloor();
                    else
                        world->attach<RBHeightFieldElement>(world->addStaticBody(), world->make<HeightField>(terrain));
                }
                // Away from the grid's lines, where a neighbouring triangle is nearer than the one above.
                escapes[ground] = watchEscape(*world, shape.add(*world, at(0.3f, -depth, 0.4f)));
            }

            // Each end of a lying capsule is a sphere at the same depth. A slab gives a capsule one contact a step,
            // so it holds the second end a step late, and may lift it more slowly than a sphere.
            if (shape.add == shapes[0].add)
                sphereSpeed = escapes[BOX_SLAB].peakSpeed;
            float const referenceSpeed = std::max(escapes[BOX_SLAB].peakSpeed, sphereSpeed);
            for (Ground ground : {FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR}) {
                SCOPED_TRACE(testing::Message() << shape.name << " " << depth << " deep, ground " << ground);
                EXPECT_LE(escapes[ground].peakSpeed, 1.1f * referenceSpeed + 0.1f);
                EXPECT_LE(escapes[ground].sidewaysTravel, escapes[BOX_SLAB].sidewaysTravel + 0.05f);
            }
        }
    }
}

TEST(HeightFieldDetectors, ABoxOrPolyhedronSunkIntoAFieldLeavesItUpwards)
{
    struct Case {
        /// How far the centre starts below the surface; a negative depth is a height above it.
        float depth;
        Matrix turn;
        /// Whether it leaves no faster and no farther sideways than from a box slab.
        bool isAsFromASlab;
    };
    Matrix const tilt = Matrix().rotate({0.5f, 0.2f, -0.35f});
    Case const cases[] = {{-0.4f, {}, true},    {-0.05f, {}, true},  {0.1f, {}, true},   {0.3f, {}, true},
                          {-0.2f, tilt, false}, {0.1f, tilt, false}, {0.3f, tilt, false}};
    Terrain const terrain(8, 8);
    for (Shape const& shape : {shapes[2], shapes[3]}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << shape.name << " " << c.depth << " deep, turned " << !c.isAsFromASlab);
            Escape escapes[2];
            float end = 0;
            for (bool isSlab : {true, false}) {
                World world;
                if (isSlab)
                    world.addFloor();
                else
                    world.attach<RBHeightFieldElement>(world.addStaticBody(), world.make<HeightField>(terrain));
                RigidBody* const body = shape.add(world, Frame(c.turn, Point(0.3f, -c.depth, 0.4f)));
                escapes[isSlab] = watchEscape(world, body);
                end = body->getOrigin().getY();
            }

            EXPECT_GT(end, 0);
            if (c.isAsFromASlab && shape.add == shapes[2].add) {
                EXPECT_LE(escapes[false].peakSpeed, 1.1f * escapes[true].peakSpeed + 0.1f);
                EXPECT_LE(escapes[false].sidewaysTravel, escapes[true].sidewaysTravel + 0.05f);
            }
        }
    }
}

TEST(HeightFieldDetectors, ASphereTouchesBothSidesOfAValleyAndTheCrestOfARidge)
{
    // One cell, folded along its diagonal: each half rises or falls by 1 over the half diagonal of 2 sqrt 2.
    for (float rise : {1.0f, -1.0f}) {
        FieldWorld world(Terrain(
                             1, 1, [=](float x, float z) { return x * z > 0 ? rise : 0; }, 4),
                         Frame());
        float const height = rise > 0 ? 0.5f * 3 / std::sqrt(8.0f) : 0.5f;
        world.addSphere(at(0.5f, height, -0.5f));

        Contacts const contacts = stepAndGetContacts(world);

        ASSERT_EQ(contacts.size(), rise > 0 ? 2u : 1u);
        Vector sum;
        for (RBContactConstraint const* row : contacts) {
            EXPECT_NEAR(row->getConstraintError(), -margin / 2, 1e-4f);
            sum += row->getAxis1();
        }
        EXPECT_TRUE(isNear(sum.normalize(), Vector(0, -1, 0), 1e-4f));
    }
}

TEST(HeightFieldDetectors, CornersOnTheFarEdgesTouchAndThoseBeyondDoNot)
{
    for (bool isBox : {true, false}) {
        for (auto [centre, feet] : {std::pair(1.5f, 4u), {1.6f, 1u}, {-1.5f, 4u}, {-1.6f, 1u}, {2.6f, 0u}}) {
            SCOPED_TRACE(centre);
            FieldWorld world(Terrain(4, 4), Frame());
            Frame const frame = at(centre, 0.5f, centre);
            isBox ? world.addBox(frame) : world.addPolyhedron(frame, cubeData());

            EXPECT_EQ(stepAndGetContacts(world).size(), feet);
        }
    }
}

TEST(HeightFieldDetectors, AReloadedFieldIsReadAfreshAndAnEmptyOneMakesNoContact)
{
    forEachShapeAndField([](Shape const& shape, Frame const& frame) {
        FieldWorld world(Terrain(40, 40, flatAt(0), 0.25f), frame);
        world.preventSleep();
        RigidBody* const body = shape.add(world, world.place(at(2.5f, 0.51f, 3.5f)));
        EXPECT_NEAR(getLeastError(stepAndGetContacts(world)), 0, 1e-4f);

        Terrain(1, 1, flatAt(-0.005f), 10).loadInto(*world.field);
        EXPECT_NEAR(getLeastError(stepAndGetContacts(world)), 0.005f, 1e-4f);

        Terrain(1, 1).loadInto(*world.field);
        EXPECT_TRUE(stepAndGetContacts(world).empty());

        body->setFrame(world.place(at(0, 0.2f, 0)));
        Terrain(0, 0).loadInto(*world.field);
        EXPECT_TRUE(stepAndGetContacts(world).empty());
    });

    FieldWorld world(Terrain(2, 2), Frame());
    world.attach<RBConvexPolyhedronElement>(world.addBody(), world.make<Polyhedron>(PolyhedronData()));
    EXPECT_TRUE(stepAndGetContacts(world).empty());
}

/// A cube of side `size`, as a box or as a polyhedron.
RigidBody* addCube(World& world, Frame const& frame, float size, bool isPolyhedron)
{
    return isPolyhedron ? world.addPolyhedron(frame, cubeData(0.5f * size)) : world.addBox(frame, {size, size, size});
}

TEST(HeightFieldDetectors, SmallOrFastBodiesRunUpASlopeWithoutSinkingIntoIt)
{
    struct Case {
        char const* name;
        bool isPolyhedron;
        float size;
        float speed;
        /// The slope's rise over its run.
        float slope;
    };
    Case const cases[] = {{"box", false, 0.1f, 5, 0.4f}, {"polyhedron", true, 0.5f, 15, 0.6f}};
    for (Case const& c : cases) {
        // The slope rises along the heading, so that it faces the grid's lines and diagonals at other angles.
        for (float heading : {0.5f, 1.2f, 2.0f}) {
            Direction const uphill(std::cos(heading), 0, std::sin(heading));
            Terrain const slope(40, 40, [&](float x, float z) { return c.slope * uphill.dot(x, 0, z); });
            Direction const normal(Vector(0, 1, 0) - Vector(uphill) * c.slope);
            float const angle = std::atan(c.slope);
            for (Ground ground : {FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR, MESH}) {
                SCOPED_TRACE(testing::Message() << c.name << " heading " << heading << " on ground " << ground);
                GroundWorld world(slope, ground);
                Point const foot = Point() - Vector(uphill) * 10 + Vector(0, -10 * c.slope, 0);
                Matrix const turn = Matrix().rotate({0, -heading, 0}).rotate(Vector(0, 1, 0).cross(uphill) * angle);
                RigidBody* const body =
                    addCube(world, Frame(turn, foot + normal.scale(0.5f * c.size + 0.005f)), c.size, c.isPolyhedron);
                body->setVelocity((Vector(uphill) * std::cos(angle) + Vector(0, std::sin(angle), 0)) * c.speed, true);

                // Distances square to the slope.
                float lowest = FLT_MAX;
                for (int step = 0; step < 180; ++step) {
                    world.step();
                    lowest = std::min(lowest, world.getHeightAboveGround(body->getOrigin()) * normal.getY());
                }

                EXPECT_GE(lowest, 0.5f * c.size - margin);
            }
        }
    }
}

TEST(HeightFieldDetectors, SmallBodiesSlidingFastOverHillsStayAboveThem)
{
    Terrain const hills(24, 24, rollingHills);
    for (Ground ground : {FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR, MESH}) {
        for (Frame const& frame : fieldFrames) {
            SCOPED_TRACE(testing::Message() << "ground " << ground << ", frame " << &frame - fieldFrames);
            GroundWorld world(hills, ground, frame);
            // They slide alone, so that none is pushed into the ground by another.
            constexpr unsigned int bodyLayer = 2;
            world.engine.enableInteractionLayer(1, bodyLayer);
            world.engine.disableInteractionLayer(bodyLayer, bodyLayer);
            Random random(3);
            std::vector<RigidBody*> bodies;
            for (int index = 0; index < 40; ++index) {
                float const x = random.uniform(-6, 6);
                float const z = random.uniform(-6, 6);
                float const heading = random.uniform(0, twoPi);
                Frame const start(Matrix().rotate({0, heading, 0}), {x, hills.getHeight(x, z) + 0.06f, z});
                RigidBody* const body = addCube(world, frame.transformToParent(start), 0.1f, index % 2 == 1);
                body->setVelocity(frame.transformToParent(Vector(std::cos(heading), 0, std::sin(heading)) * 10), true);
                getElement(body)->setInteractionLayer(bodyLayer);
                bodies.push_back(body);
            }

            int sunk = 0;
            std::vector<bool> hasSunk(bodies.size());
            for (int step = 0; step < 90; ++step) {
                world.step();
                for (std::size_t index = 0; index < bodies.size(); ++index) {
                    Point const centre = bodies[index]->getOrigin();
                    if (!hasSunk[index] && world.isOverGround(centre) && world.getHeightAboveGround(centre) < 0) {
                        hasSunk[index] = true;
                        ++sunk;
                    }
                }
            }

            EXPECT_EQ(sunk, 0);
        }
    }
}

TEST(HeightFieldDetectors, ABoxRunIntoASteepFaceGainsNoEnergy)
{
    struct Scene {
        char const* name;
        Terrain ground;
        /// The face's foot, on the level part, and how far the cube's centre starts from it.
        Point foot;
        float distance;
        float speed;
    };
    Scene const scenes[] = {
        // 5 m over a cell of 1 m: 79 degrees.
        {"rise",
         Terrain(20, 10, [](float x, float) { return x > 0.5f ? 5.0f : 0.0f; }),
         {0, 0, 0.3f},
         0.8f,
         std::sqrt(10.0f)},
        {"spike",
         Terrain(10, 10, [](float x, float z) { return x == 0 && z == 0 ? 10000.0f : 0.0f; }),
         {0, 0, 0.3f},
         2.2f,
         4},
    };
    // The scene turned about the up axis, and the cube running at the face at an angle to the grid's lines.
    struct Heading {
        float scene;
        float approach;
    };
    for (Scene const& scene : scenes) {
        for (bool isPolyhedron : {false, true}) {
            for (Ground ground : {FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR}) {
                for (Heading heading : {Heading{0, 0}, Heading{0.6f, 0.3f}, Heading{2.3f, -0.5f}}) {
                    SCOPED_TRACE(testing::Message() << scene.name << (isPolyhedron ? ", polyhedron" : ", box")
                                                    << " on ground " << ground << ", heading " << heading.scene);
                    GroundWorld world(scene.ground, ground, Frame(Matrix().rotate({0, heading.scene, 0})));
                    Matrix const turn = Matrix().rotate({0, -heading.approach, 0});
                    Vector const along = turn.getColumnVector(0);
                    Point const centre = scene.foot - along * scene.distance + Vector(0, 0.5f, 0);
                    RigidBody* const body =
                        addCube(world, world.frame.transformToParent(Frame(turn, centre)), 1, isPolyhedron);
                    body->setVelocity(world.frame.transformToParent(along * scene.speed), true);
                    float const start = world.getEnergy(body);

                    EXPECT_LE(getHighestEnergy(world, body, 120), start + energyAllowance);
                }
            }
        }
    }
}

TEST(HeightFieldDetectors, ASphereRollingPastATallSampleGainsNoEnergy)
{
    // The faces around the sample rise 10 km over half a metre, and their long edges stand all but upright.
    Terrain const spike(
        20, 20, [](float x, float z) { return x == 0 && z == 0 ? 10000.0f : 0.0f; }, 0.5f);
    float const radius = 0.2f;
    for (Ground ground : {FIELD_BY_MODULE, MESH}) {
        // Headings at which the sphere meets a face beside the sample and then runs along it past an edge.
        for (float heading : {2.0f, 3.0f, 3.93f}) {
            SCOPED_TRACE(testing::Message() << "ground " << ground << ", heading " << heading);
            GroundWorld world(spike, ground);
            Vector const along(std::cos(heading), 0, std::sin(heading));
            RigidBody* const body = world.addSphere(Frame(Point(0, radius, 0) - along * (radius + 1.5f)), radius);
            body->setVelocity(along * 3, true);
            float const start = world.getEnergy(body);

            EXPECT_LE(getHighestEnergy(world, body, 120), start + energyAllowance);
        }
    }
}

TEST(HeightFieldDetectors, ABoxStartingSunkIntoASteepFaceLeavesItAsFromASlab)
{
    // 5 m over a cell of 1 m, as in the rise above. The slab's top face lies as the face does.
    Terrain const rise(20, 10, [](float x, float) { return x > 0.5f ? 5.0f : 0.0f; });
    Direction const out(-5, 1, 0);
    Matrix const ontoSlab = Matrix().rotate(Vector(out).cross(Vector(0, 1, 0)).normalize() * std::acos(out.getY()));
    for (bool isPolyhedron : {false, true}) {
        for (float depth : {0.05f, 0.2f}) {
            float const slabSpeed = [&] {
                World slab;
                slab.setGravity({});
                slab.addFloor();
                return watchEscape(slab, addCube(slab, Frame(ontoSlab, {0, -depth, 0}), 0.4f, isPolyhedron)).peakSpeed;
            }();
            SCOPED_TRACE(testing::Message() << (isPolyhedron ? "polyhedron " : "box ") << depth << " deep");
            GroundWorld world(rise, FIELD_BY_MODULE);
            world.setGravity({});
            Point const centre = Point(0.5f, 2.5f, 0.3f) - Vector(out) * depth;

            EXPECT_LE(watchEscape(world, addCube(world, Frame(centre), 0.4f, isPolyhedron)).peakSpeed,
                      1.1f * slabSpeed + 0.1f);
        }
    }
}

TEST(HeightFieldDetectors, ARoundShapeStartingInsideATallSampleLeavesItAsFromASlab)
{
    Terrain const spike(10, 10, [](float x, float z) { return x == 0 && z == 0 ? 10000.0f : 0.0f; });
    Point const centre(0.1f, 50, 0.05f);
    // The slab's top face lies as the plane of the triangle over the centre, whose face is nearly upright.
    MeshData const triangles = spike.toMesh();
    Triangle over;
    for (unsigned int index = 0; index < triangles.getTriangleCount(); ++index) {
        Triangle const triangle = triangles.getTriangle(index);
        Vector const a = triangle.getEdge0();
        Vector const b = triangle.getEdge1();
        Vector const offset = centre - triangle.getOrigin();
        float const area = a.getX() * b.getZ() - a.getZ() * b.getX();
        float const s = (offset.getX() * b.getZ() - offset.getZ() * b.getX()) / area;
        float const t = (a.getX() * offset.getZ() - a.getZ() * offset.getX()) / area;
        if (s >= 0 && t >= 0 && s + t <= 1)
            over = triangle;
    }
    Direction const up = over.getNormal();
    float const depth = up.dot(over.getOrigin() - centre);
    ASSERT_GT(depth, 0.5f);
    Matrix const ontoSlab = Matrix().rotate(Vector(up).cross(Vector(0, 1, 0)).normalize() * std::acos(up.getY()));

    using Add = RigidBody* (*)(World&, Frame const&);
    Add const sphere = [](World& world, Frame const& frame) { return world.addSphere(frame, 0.1f); };
    Add const capsule = [](World& world, Frame const& frame) { return world.addCapsule(frame, 0.1f, 0.05f); };
    for (Add add : {sphere, capsule}) {
        // Only one world lives at a time.
        float const slabSpeed = [&] {
            World slab;
            slab.setGravity({});
            slab.addFloor();
            return watchEscape(slab, add(slab, Frame(ontoSlab, {0, -depth, 0}))).peakSpeed;
        }();
        for (Ground ground : {FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR}) {
            SCOPED_TRACE(testing::Message() << (add == sphere ? "sphere" : "capsule") << " on ground " << ground);
            GroundWorld world(spike, ground);
            world.setGravity({});

            EXPECT_LE(watchEscape(world, add(world, Frame(centre))).peakSpeed, 1.1f * slabSpeed + 0.1f);
        }
    }
}

/// What a host would write to have a box's edges tested too.
class BoxEdgeDetector : public RBBoxHeightFieldDetector {
    TVK_ITEM(BoxEdgeDetector, RBBoxHeightFieldDetector, 20001)

    void onInteract(float dt) override
    {
        RBBoxHeightFieldDetector::onInteract(dt);
        auto const* const box = getGeometry1<RBBoxGeometry>();
        for (unsigned int edge = 0; edge < box->getEdgeCount(); ++edge) {
            Point const* ends[2] = {};
            box->getEdgePoints(edge, &ends[0], &ends[1]);
            handleEdge(getField().normalized(getShapeFrame().transformToParent(*ends[0])),
                       getField().normalized(getShapeFrame().transformToParent(*ends[1])), getThreshold(dt));
        }
    }
};

TEST(HeightFieldDetectors, ASubclassCanTestABoxsEdgesAgainstRidges)
{
    // A ridge through the origin along a column, a row or a diagonal, and a plank across it that overhangs the field.
    for (Vector const across : {Vector(1, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1)}) {
        for (bool testsEdges : {false, true}) {
            SCOPED_TRACE(testing::Message() << "across " << across[0] << ", " << across[2]);
            HeightFunction const roof = [&](float x, float z) { return -0.5f * std::fabs(across.dot(x, 0, z)); };
            FieldWorld world(Terrain(4, 4, roof, 2), fieldFrames[1]);
            if (testsEdges)
                world.engine.registerVolatileInteraction(BOX_ELEMENT, HEIGHT_FIELD_ELEMENT, new BoxEdgeDetector);
            world.addBox(world.place(Frame(Matrix().rotate({0, -0.6f, 0}), {0, 0.49f, 0})), {20, 1, 0.5f});

            Contacts const contacts = stepAndGetContacts(world);

            EXPECT_EQ(contacts.size(), testsEdges ? 2u : 0u);
            for (RBContactConstraint const* row : contacts) {
                EXPECT_NEAR(across.dot(world.frame.transformToLocal(row->getPoint())), 0, 1e-3f);
                EXPECT_TRUE(isNear(row->getAxis1(), -world.getUp(), 1e-3f));
                EXPECT_NEAR(row->getConstraintError(), -0.01f - margin / 2, 1e-3f);
            }
        }
    }
}

/// A box of the ground, in the ground's frame.
struct Slab {
    Frame frame;
    Vector size;
};

/// A slab whose top face passes through (x, 0, 0), level or turned about the z axis by `angle`.
Slab makeTopAt(float x, float angle = 0)
{
    Matrix const turn = Matrix().rotate({0, 0, angle});
    return {Frame(turn, Point(x, 0, 0) - turn.getColumnVector(1) * 2), {20, 4, 20}};
}

/// A feature of a level as a field of cells of 0.5 m, and the same feature built from boxes.
struct Feature {
    char const* name;
    Terrain field;
    std::vector<Slab> slabs;
};

/// The body meets the feature as a field, as a mesh of the field's triangles, or as boxes.
enum Build { FIELD, FIELD_AS_MESH, BOXES };

using AddBody = RigidBody* (*)(World& world, Frame const& frame, float size);

struct Course {
    float peakSpeed = 0;
    /// The most that the energy for each kilogram rose over its start.
    float energyGain = 0;
    /// The lowest that the centre came, in the ground's frame.
    float lowest = FLT_MAX;
};

/// Three seconds of a body that starts at rest at `start` in a world whose ground is placed by `frame`.
Course playFromRest(World& world, Frame const& frame, AddBody add, float size, Frame const& start)
{
    world.preventSleep();
    RigidBody* const body = add(world, frame.transformToParent(start), size);
    auto const getEnergy = [&] {
        return body->getKineticEnergy() / body->getMass() + gravity * frame.transformToLocal(body->getOrigin()).getY();
    };
    float const startEnergy = getEnergy();
    Course course;
    for (int step = 0; step < 180; ++step) {
        world.step();
        course.peakSpeed = std::max(course.peakSpeed, body->getVelocity().getLength());
        course.energyGain = std::max(course.energyGain, getEnergy() - startEnergy);
        course.lowest = std::min(course.lowest, frame.transformToLocal(body->getOrigin()).getY());
    }
    return course;
}

/// The same on the feature, the whole placed by `frame`.
Course playAtRest(Feature const& feature, Build build, Frame const& frame, AddBody add, float size, Frame const& start)
{
    if (build != BOXES) {
        GroundWorld world(feature.field, build == FIELD ? FIELD_BY_MODULE : MESH, frame);
        return playFromRest(world, frame, add, size, start);
    }
    World world;
    world.setGravity(frame.getYAxis() * -gravity);
    for (Slab const& slab : feature.slabs)
        world.addBox(frame.transformToParent(slab.frame), slab.size, 0);
    return playFromRest(world, frame, add, size, start);
}

} // namespace

/// A face that spans several cells finds a contact on each triangle under it, and the few contacts that the body keeps
/// for one normal must stand apart across the face, or it tips, sinks and is thrown up. Each body starts where a level
/// of such cells once threw it, within a quarter of the margin of touching, and the same feature built from boxes sets
/// its limits, as for the levels built from a mesh.
TEST(HeightFieldDetectors, ALargeBodyRestsOnAFloorRampOrCornerOfSmallCellsAsOnBoxes)
{
    Feature const floor{"floor", Terrain(16, 16, flatAt(0), 0.5f), {makeTopAt(0)}};
    constexpr float rampAngle = 0.0785f;
    Feature const ramp{"ramp of 4.5 degrees from x = -2",
                       Terrain(
                           16, 16, [](float x, float) { return std::tan(rampAngle) * (x + 2); }, 0.5f),
                       {makeTopAt(-2, rampAngle)}};
    // Walls 3 m high at x = 2 and z = 2, which in the field rise over the cell before them, from 1.5.
    Feature const corner{
        "corner",
        Terrain(
            16, 16, [](float x, float z) { return x >= 2 || z >= 2 ? 3.0f : 0.0f; }, 0.5f),
        {makeTopAt(0), {Frame(Point(2.5f, 1.5f, 0)), {2, 3, 8}}, {Frame(Point(0, 1.5f, 2.5f)), {8, 3, 2}}}};
    // Gentle hill tops 1 m high, on cells of 0.25 m, with nothing to build them from boxes: a body rests on the crest
    // half a margin above it, held by the deepest point, which lies inside the spread of the others.
    auto const makeHill = [](float curvature) {
        return Terrain(
            48, 48, [curvature](float x, float z) { return 1 - curvature * (x * x + z * z); }, 0.25f);
    };
    Feature const gentleHill{"hill of curvature 0.02", makeHill(0.02f), {}};
    Feature const hill{"hill of curvature 0.05", makeHill(0.05f), {}};
    Feature const roundHill{"hill of curvature 0.1", makeHill(0.1f), {}};

    AddBody const box = [](World& world, Frame const& frame, float size) {
        return world.addBox(frame, {size, size, size});
    };
    AddBody const cube = [](World& world, Frame const& frame, float size) {
        return world.addPolyhedron(frame, cubeData(0.5f * size));
    };
    AddBody const prism = [](World& world, Frame const& frame, float size) {
        return world.addPolyhedron(frame, prismData(6, 0.5f * size, 0.5f * size));
    };
    struct Rest {
        char const* shape;
        AddBody add;
        float size;
        Feature const& feature;
        Frame start;
        /// Where the centre comes to rest on a feature that no boxes build; 0 where boxes do.
        float restingHeight = 0;
    };
    Rest const rests[] = {
        {"hexagonal prism", prism, 1.77f, floor, Frame(Point(-0.32f, 0.889f, -1.25f))},
        {"box", box, 1.97f, ramp, Frame(Matrix().rotate({0, 0, rampAngle}), Point(0.923f, 1.216f, 0.242f))},
        {"box", box, 1.91f, corner, Frame(Point(0.544f, 0.956f, 0.544f))},
        {"cube polyhedron", cube, 1.34352267f, corner, Frame(Point(0.82120228f, 0.678797364f, 0.82120228f))},
        {"box", box, 2, gentleHill, Frame(Point(0, 2.015f, 0)), 2.01f},
        {"box", box, 2, hill, Frame(Point(0, 2.015f, 0)), 2.01f},
        {"cube polyhedron", cube, 2, roundHill, Frame(Point(0, 2.015f, 0)), 2.01f},
    };
    for (Rest const& rest : rests) {
        for (Frame const& frame : fieldFrames) {
            Course const boxes = rest.restingHeight > 0
                                     ? Course{0, 0, rest.restingHeight}
                                     : playAtRest(rest.feature, BOXES, frame, rest.add, rest.size, rest.start);
            for (Build build : {FIELD, FIELD_AS_MESH}) {
                SCOPED_TRACE(testing::Message()
                             << rest.shape << " of " << rest.size << " m on the " << rest.feature.name
                             << (build == FIELD ? " as a field" : " as a mesh") << ", placed by " << frame);
                Course const cells = playAtRest(rest.feature, build, frame, rest.add, rest.size, rest.start);

                EXPECT_LE(cells.peakSpeed, 1.1f * boxes.peakSpeed + 0.3f) << boxes.peakSpeed;
                EXPECT_LE(cells.energyGain, boxes.energyGain + 0.3f) << boxes.energyGain;
                EXPECT_GE(cells.lowest, boxes.lowest - 0.004f) << boxes.lowest;
            }
        }
    }
}

namespace {

/// Turned by a matrix of these rows, at `origin`.
Frame fromRows(Vector const (&rows)[3], Point const& origin)
{
    return {Matrix(rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2], rows[2][0], rows[2][1],
                   rows[2][2]),
            origin};
}

} // namespace

/// A capsule of a few centimetres slides down a steep face of cells along its axis and meets the floor at its foot at
/// several metres a second; a large one lands across the edge of a cliff. Each starts where a level once let it through
/// the floor or launched it, and the same feature built from boxes sets its limits.
TEST(HeightFieldDetectors, ACapsuleSlidingDownASteepFaceOrLandingOnACliffEdgeKeepsToTheBoxes)
{
    auto const steepRamp = [](float angle) {
        return Feature{"steep ramp from x = -2",
                       Terrain(
                           24, 16, [angle](float x, float) { return x > -2 ? std::tan(angle) * (x + 2) : 0.0f; }, 0.5f),
                       {makeTopAt(0), makeTopAt(-2, angle)}};
    };
    float const rampAngle = 67 * pi / 180;
    Feature const ramp = steepRamp(rampAngle);
    // 2.5 m high over the cell that ends at x = -2.
    Feature const cliff{"cliff",
                        Terrain(
                            24, 16, [](float x, float) { return x <= -2 ? 2.5f : 0.0f; }, 0.5f),
                        {makeTopAt(0), {Frame(Point(-7, 1.25f, 0)), {10, 2.5f, 20}}}};

    AddBody const capsule = [](World& world, Frame const& frame, float size) {
        return world.addCapsule(frame, size / 4, size / 4);
    };
    // Lying along the way down the ramp, `distance` up it from its foot.
    auto const alongRamp = [](float angle, float distance, float z, float size) {
        Matrix const ramp = Matrix().rotate({0, 0, angle});
        return Frame(Matrix().rotate({0, 0, pi / 2}) * ramp,
                     Point(-2, 0, z) + ramp.getColumnVector(0) * distance + ramp.getColumnVector(1) * (size / 4));
    };
    struct Run {
        Feature const& feature;
        float size;
        Frame start;
    };
    Run const runs[] = {
        {ramp, 0.056f, alongRamp(rampAngle, 4, 0.22f, 0.056f)},
        {cliff, 1.33339763f,
         fromRows({{-0.557884216f, -0.676942885f, -0.480117798f},
                   {0.626579106f, -0.722910881f, 0.291201055f},
                   {-0.544209003f, -0.138375252f, 0.827459216f}},
                  Point(-2.47471952f, 8.02619839f, 0.02665901f))},
    };
    for (Run const& run : runs) {
        Frame const frame;
        Course const boxes = playAtRest(run.feature, BOXES, frame, capsule, run.size, run.start);
        for (Build build : {FIELD, FIELD_AS_MESH}) {
            SCOPED_TRACE(testing::Message() << "capsule of " << run.size << " m on the " << run.feature.name
                                            << (build == FIELD ? " as a field" : " as a mesh"));
            Course const cells = playAtRest(run.feature, build, frame, capsule, run.size, run.start);

            EXPECT_LE(cells.peakSpeed, 1.1f * boxes.peakSpeed + 0.3f) << boxes.peakSpeed;
            EXPECT_LE(cells.energyGain, boxes.energyGain + 0.3f) << boxes.energyGain;
        }
    }
}
