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
#include <cmath>
#include <memory>

using namespace tvk;
using namespace test;

namespace {

/// A world with one field and the four detectors. Frames and points that it takes are in the field's frame.
class FieldWorld : public World {
public:
    FieldWorld(Terrain const& terrain, Frame const& frame) : frame(frame), field(make<HeightField>(terrain))
    {
        engine.registerVolatileInteraction(SPHERE_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBHeightFieldSphereDetector);
        engine.registerVolatileInteraction(CAPSULE_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBCapsuleHeightFieldDetector);
        engine.registerVolatileInteraction(BOX_ELEMENT, HEIGHT_FIELD_ELEMENT, new RBBoxHeightFieldDetector);
        engine.registerVolatileInteraction(CONVEX_POLYHEDRON_ELEMENT, HEIGHT_FIELD_ELEMENT,
                                           new RBConvexPolyhedronHeightFieldDetector);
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
    enum Ground { FIELD_BY_MODULE, FIELD_BY_OWN_DETECTOR, MESH };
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
        for (Shape const& shape : {shapes[0], shapes[1]}) {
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

} // namespace
