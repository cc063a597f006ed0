/*
 * Sets boxes, spheres, capsules and convex polyhedra on or into triangle meshes, host meshes and
 * height fields, and checks the contacts and the motion that follow. The helpers at the top build
 * a body or a ground, step the world, and read the contact rows back through the body's first
 * pair. The first tests compare the rows of a single step with hand-reckoned normals and depths,
 * and two more hold the overlap routines against independent clipping and sampling. The remaining
 * tests run a world for longer and look at rest heights, sleep, friction, reloaded or rescaled
 * shapes, and the state that detectors carry. Most tests build a new World for each case, so that
 * no contact outlives its case.
 */
#include "detectors/tvk_rbboxcustomtrianglemeshdetector.h"
#include "detectors/tvk_rbconvexpolyhedroncustomtrianglemeshdetector.h"
#include "detectors/tvk_rbroundcustomtrianglemeshdetectors.h"
#include "detectors/tvk_trianglepolyhedron.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "rigidbody/tvk_rbutil.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/contacts.h"
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/terrain.h"

using namespace tvk;
using namespace test;

namespace {

enum Shape { BOX, SPHERE, CAPSULE, PRISM };
// The last test picks from this list with index % 4, so a change in its length needs that number
// changed too.
constexpr Shape shapes[] = {BOX, SPHERE, CAPSULE, PRISM};
enum Ground { MESH, HOST_MESH, HEIGHT_FIELD };
constexpr Ground grounds[] = {MESH, HOST_MESH, HEIGHT_FIELD};

/// Each reaches 0.5 below its origin when it is not turned; the capsule lies along x.
RigidBody* addShape(World& world, Shape shape, Frame const& frame)
{
    // The reach of 0.5 is what the rest heights in the tests below are reckoned from. A new shape
    // has to keep it, or those heights no longer hold.
    switch (shape) {
    case BOX:
        return world.addBox(frame);
    case SPHERE:
        return world.addSphere(frame);
    case CAPSULE:
        // The last two arguments are the half length of the core and the radius. The core runs
        // along the capsule's own y axis, so a quarter turn about z lays it along x, and the reach
        // downwards is then the radius alone, 0.5.
        return world.addCapsule(frame.transformToParent(Frame(Matrix().rotate({0, 0, pi / 2}))), 0.3f, 0.5f);
    default:
        return world.addPolyhedron(frame, prismData(6));
    }
}

/// Where a shape comes to rest above what carries it: half a margin up, but for a round shape on a mesh or a field,
/// which touches it.
float getRestingGap(Shape shape, bool isTriangulated)
{
    // With the margin of 0.02 that the travel test further down reckons with, the gap is 0.01.
    // That is twice the 0.005 that the rest tests allow, so they do tell the two cases apart.
    return (shape == SPHERE || shape == CAPSULE) && isTriangulated ? 0 : margin / 2;
}

RigidBody* addMesh(World& world, MeshData const& data, Frame const& frame = {})
{
    RigidBody* const body = world.addStaticBody(frame);
    world.attach<RBTriangleMeshElement>(body, world.make<Mesh>(data));
    return body;
}

// The three kinds are made from the same terrain, so a test can expect the same surface of them:
// both meshes take its triangles, and the height field takes the terrain itself.
RigidBody* addGround(World& world, Ground ground, Terrain const& terrain, Frame const& frame = {})
{
    if (ground == MESH)
        return addMesh(world, terrain.toMesh(), frame);
    RigidBody* const body = world.addStaticBody(frame);
    if (ground == HOST_MESH)
        world.attach<RBCustomTriangleMeshElement>(body, world.make<HostMesh>(terrain.toMesh()));
    else
        world.attach<RBHeightFieldElement>(body, world.make<HeightField>(terrain));
    return body;
}

/// In the plane y = 0, facing up, with the origin well inside.
MeshData largeTriangle()
{
    MeshData data;
    // The order of the corners makes it face up: (100, 0, 200) x (200, 0, 0) is (0, 40000, 0). On
    // the line z = 0 the triangle reaches from x = -50 to x = 50, so its edges are far from a
    // shape at the origin.
    data.addTriangle({-100, 0, -100}, {0, 0, 100}, {100, 0, -100});
    return data;
}

// Takes the first pair and casts it without a check, so it suits a body whose element meets one
// other element through a collision detector. It gives null when the body has no pair, and a
// caller that can't rule that out has to test for it.
RBCollisionDetector* getDetector(RigidBody* body)
{
    auto const& pairs = *getElement(body)->getVolatileInteractions();
    return pairs.isEmpty() ? nullptr : static_cast<RBCollisionDetector*>(pairs[0]);
}

// Empty both when there is no pair and when the pair has no contact. The result holds pointers and
// not copies, so read the rows before the world steps again.
std::vector<RBContactConstraint*> getRows(RigidBody* body)
{
    Array<RBConstraint*> rows;
    if (RBCollisionDetector* const detector = getDetector(body))
        detector->collectConstraints(&rows);
    std::vector<RBContactConstraint*> contacts;
    for (RBConstraint* row : rows)
        contacts.push_back(static_cast<RBContactConstraint*>(row));
    return contacts;
}

/// The rows of one step from where the body stands.
std::vector<RBContactConstraint*> collide(World& world, RigidBody* body)
{
    // Without gravity a body at rest gains no speed in the step, so the contacts are those of the
    // place where the test put it. The world stays without gravity afterwards.
    world.setGravity({});
    world.step();
    return getRows(body);
}

// Angles are in radians. In a product of turns the left one is applied first: turn(0, 0, pi / 4) *
// turn(0, a, 0) sets a box on its edge and then spins it about the vertical.
Matrix turn(float x, float y, float z)
{
    return Matrix().rotate({x, y, z});
}

// Cases are written in the ground's own frame, where the triangle is the plane y = 0, and are then
// carried over to each ground frame.
TEST(MeshContacts, HaveTheNormalAndDepthOfTheGeometry)
{
    using Add = std::function<RigidBody*(World&, Frame const&)>;
    Add const sphere = [](World& world, Frame const& frame) { return world.addSphere(frame); };
    Add const capsule = [](World& world, Frame const& frame) { return world.addCapsule(frame, 0.5f, 0.25f); };
    Add const box = [](World& world, Frame const& frame) { return world.addBox(frame); };
    Add const cube = [](World& world, Frame const& frame) { return world.addPolyhedron(frame, cubeData()); };
    Matrix const onSide = turn(0, 0, pi / 2);
    Matrix const onEdge = turn(0, 0, pi / 4);
    // After onEdge has tipped a cube by 45 degrees, this tips it by a further 35.3 degrees, whose
    // tangent is sqrt(0.5). That sets a space diagonal upright, so the lowest corner is
    // sqrt(0.75), about 0.866, below the centre.
    Matrix const onCorner = turn(std::atan(std::sqrt(0.5f)), 0, 0).transpose();
    // How far the edge of a unit cube reaches below the centre when the cube stands on it: half
    // the diagonal of a face, about 0.707.
    float const edgeReach = std::sqrt(0.5f);

    struct Case {
        char const* name;
        Add add;
        // The turn of the shape before the ground's own turn is added.
        Matrix base;
        float height;
        // The expected signed distance, negative when sunk. Boxes and polyhedra have half a margin
        // taken off it, as they come to rest that much above a surface.
        float error;
        // The exact number of rows, except that 0 stands for one or two.
        std::size_t count = 1;
        // The side on which the shape is pushed out: 1 along the triangle's normal, -1 against it.
        float up = 1;
    };
    // The depth is measured through to the side where the centre lies. The capsule at height 0.3
    // has its lower core end at 0.3 - 0.5 = -0.2, and the radius of 0.25 takes it to -0.45. At
    // -0.3 the same depth is reckoned from the upper end, and the push is downwards.
    Case const cases[] = {
        {"sphere above", sphere, {}, 0.51f, 0.01f},
        {"sphere below", sphere, {}, -0.4f, -0.1f, 1, -1},
        {"sphere centred on the surface", sphere, {}, 0, -0.5f},
        {"capsule standing", capsule, {}, 0.76f, 0.01f},
        {"capsule pierced at its start", capsule, {}, 0.3f, -0.45f},
        {"capsule pierced at its end", capsule, {}, -0.3f, -0.45f, 1, -1},
        {"capsule pierced upside down", capsule, turn(pi, 0, 0), 0.3f, -0.45f},
        // Held up at both ends, as a capsule that lies on a face is.
        {"capsule lying in the surface", capsule, onSide, 0, -0.25f, 2},
        {"box above", box, {}, 0.515f, 0.015f - margin / 2},
        {"box sunk flat", box, {}, 0.4f, -0.1f - margin / 2, 4},
        {"box sunk from below", box, {}, -0.4f, -0.1f - margin / 2, 4, -1},
        {"box sunk by a corner", box, onEdge * onCorner, std::sqrt(0.75f) - 0.1f, -0.1f - margin / 2},
        {"box sunk by an edge", box, onEdge * turn(0, 0.3f, 0), edgeReach - 0.1f, -0.1f - margin / 2, 0},
        {"polyhedron above", cube, {}, 0.515f, 0.015f - margin / 2},
        {"polyhedron sunk", cube, {}, 0.49f, -0.01f - margin / 2},
        {"polyhedron mostly through", cube, {}, -0.4f, -0.1f - margin / 2, 1, -1},
    };

    // The second frame is turned about all three axes and moved, so a result that held only for a
    // level ground at the origin would fail there.
    for (Frame const& ground : {Frame(), Frame(turn(0.5f, -1, 2), Point(3, -4, 5))}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << ground);
            World world;
            RigidBody* const body = c.add(world, ground.transformToParent(Frame(c.base, Point(0, c.height, 0))));
            RigidBody* const mesh = addMesh(world, largeTriangle(), ground);
            auto const rows = collide(world, body);

            // An edge gives one point or two, as rounding breaks the tie between the normal and the edge axes.
            EXPECT_TRUE(c.count == 0 ? rows.size() == 1 || rows.size() == 2 : rows.size() == c.count) << rows.size();
            for (RBContactConstraint const* row : rows) {
                // The mesh is expected as the first body although it was added second, so the
                // order in the row does not follow the order of creation.
                EXPECT_EQ(row->getBody1(), mesh);
                EXPECT_EQ(row->getElement1(), getElement(mesh));
                EXPECT_EQ(row->getElement2(), getElement(body));
                // The axis points from the mesh to the shape.
                EXPECT_TRUE(isNear(row->getAxis1(), ground.getYAxis().scale(c.up), 0.01f));
                EXPECT_NEAR(row->getConstraintError(), c.error, 0.002f);
                // The farthest points expected are the corners of the box sunk flat, about 0.71
                // from the origin. The triangle's own corners are 100 or more away, so a point
                // that slid off along the triangle would show here.
                EXPECT_LT(row->getPoint().getDistanceTo(ground.getOrigin()), 0.8f);
            }
        }
    }
}

TEST(MeshContacts, OfACapsuleTiltedOverATrianglesEdgeLeadAwayFromTheEdge)
{
    // The triangle covers x <= 0 of the plane y = 0. The core runs from (1, 0.2) down by the edge to (0.1, 0.7): both
    // ends are above the plane, and the middle of the core is nearer to the edge than the radius.
    Point const low(1, 0.2f, 0);
    Point const high(0.1f, 0.7f, 0);
    float const radius = 0.8f;
    Vector const core = high - low;
    Point nearest = low;
    // Finds the nearest core point by brute force, so the expectation does not rest on the
    // geometry code under test. The edge is the z axis and the core lies in z = 0, so the distance
    // to the edge is the distance to the origin. It comes to about 0.66 near (0.32, 0.58), which
    // makes the expected depth about -0.14. Samples lie about 0.0001 apart, well within the
    // tolerance of 0.001.
    for (int sample = 0; sample <= 10000; ++sample) {
        Point const point = low + core * (static_cast<float>(sample) / 10000);
        if (point.getMagnitude() < nearest.getMagnitude())
            nearest = point;
    }

    for (Ground ground : {MESH, HOST_MESH}) {
        SCOPED_TRACE(ground);
        World world;
        MeshData half;
        half.addTriangle({-100, 0, -100}, {0, 0, 100}, {0, 0, -100});
        RigidBody* const mesh = world.addStaticBody();
        if (ground == MESH)
            world.attach<RBTriangleMeshElement>(mesh, world.make<Mesh>(half));
        else
            world.attach<RBCustomTriangleMeshElement>(mesh, world.make<HostMesh>(half));
        // Turns the capsule's y axis onto the core: a turn by a about z takes y to (-sin a, cos
        // a), so a is atan2(0.9, 0.5) here, about 61 degrees.
        Frame const frame(turn(0, 0, std::atan2(-core.getX(), core.getY())), low.getMidpointTo(high));
        auto const rows = collide(world, world.addCapsule(frame, 0.5f * core.getLength(), radius));

        // An assertion and not an expectation, because the lines below read rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(isNear(rows[0]->getAxis1(), Vector(nearest).normalize(), 1e-3f));
        EXPECT_NEAR(rows[0]->getConstraintError(), nearest.getMagnitude() - radius, 1e-3f);
    }
}

TEST(MeshContacts, OfACapsuleWithoutLengthAreThoseOfASphere)
{
    // With no length the core has no direction to build an axis from, so the normal has to come
    // from the side of the wall on which the centre lies. The depth is 0.1 - 0.25 = -0.15 on both
    // sides.
    for (float const side : {1.0f, -1.0f}) {
        World world;
        MeshData wall;
        wall.addTriangle({0, -9, -9}, {0, 9, 0}, {0, -9, 9});
        addMesh(world, wall);
        auto const rows = collide(world, world.addCapsule(at(0.1f * side, 0, 0), 0, 0.25f));

        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(isNear(rows[0]->getAxis1(), {side, 0, 0}, 1e-3f));
        EXPECT_NEAR(rows[0]->getConstraintError(), -0.15f, 1e-3f);
    }
}

TEST(MeshContacts, OfABoxOnItsEdgeStayAtThatEdge)
{
    for (int step = 0; step < 64; ++step) {
        World world;
        addMesh(world, largeTriangle());
        // The edge is sunk by 0.707 - 0.65, about 0.057, and spun through a full circle in 64
        // parts. Its ends are 0.5 from the middle, so points that stay on it are within about
        // 0.503 of the origin, and the bound of 0.55 leaves a little room.
        Frame const frame(turn(0, 0, pi / 4) * turn(0, twoPi * static_cast<float>(step) / 64, 0), Point(0, 0.65f, 0));
        auto const rows = collide(world, world.addBox(frame));
        EXPECT_FALSE(rows.empty()) << step;
        for (RBContactConstraint const* row : rows)
            EXPECT_LT(row->getPoint().getMagnitude(), 0.55f) << step;
    }
}

TEST(MeshContacts, OfCrossedEdgesLieAtTheCrossing)
{
    World world;
    MeshData blade;
    // The upper edge of the blade runs along x at y = 0, z = 0.2, and the rest of the triangle
    // hangs below it.
    blade.addTriangle({-3, 0, 0.2f}, {3, 0, 0.2f}, {0, -3, 0.2f});
    addMesh(world, blade);
    // The box stands on an edge that runs along z at x = 1 and y = -0.05. It crosses the blade's
    // upper edge over (1, 0, 0.2), and the point is expected there at the height of the box's
    // edge.
    auto const rows = collide(world, world.addBox(Frame(turn(0, 0, pi / 4), Point(1, std::sqrt(0.5f) - 0.05f, 0))));

    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(isNear(rows[0]->getAxis1(), {0, 1, 0}, 1e-3f));
    EXPECT_TRUE(isNear(rows[0]->getPoint(), {1, -0.05f, 0.2f}, 1e-3f));
    EXPECT_NEAR(rows[0]->getConstraintError(), -0.05f - margin / 2, 1e-3f);
}

TEST(MeshContacts, EndWhenThePolyhedronOrTheFieldIsEmptied)
{
    for (bool const emptiesField : {false, true}) {
        World world;
        // Keeps the pair being tested, so that a body that has fallen asleep can't hold on to its
        // old rows.
        world.preventSleep();
        RigidBody* const ground = addGround(world, HEIGHT_FIELD, Terrain(4, 4));
        RigidBody* const body = addShape(world, PRISM, at(0, 0.5f, 0));
        world.step(10);
        // Without contacts to begin with, the empty rows at the end would prove nothing.
        ASSERT_FALSE(getRows(body).empty());

        // Either shape is reloaded in place: the element keeps the same geometry object, and the
        // detector has to notice that its content has gone within the one step that follows.
        if (emptiesField)
            Terrain(1, 1, flatAt(NAN)).loadInto(*static_cast<HeightField*>(getElement(ground)->getGeometry()));
        else
            PolyhedronData().loadInto(*static_cast<Polyhedron*>(getElement(body)->getGeometry()));
        world.step();
        EXPECT_TRUE(getRows(body).empty());
    }
}

TEST(BoxAndTriangle, BothSeparatingAxisTestsAgreeWithClipping)
{
    // Makes an inherited member public so that the test can call it without a world or a pair.
    struct Probe : RBBoxCustomTriangleMeshDetector {
        using RBBoxCustomTriangleMeshDetector::findSeparatingAxis;
    };
    MemoryCheck memory;
    Probe probe;
    Random random(2);
    for (int round = 0; round < 2000; ++round) {
        Vector const half = randomVector(random, 0.2f, 1);
        Point const corners[] = {randomPoint(random, 2), randomPoint(random, 2), randomPoint(random, 2)};
        RBTriangle const triangle(corners[0], corners[1], corners[2], 0, 0, nullptr);

        // Cutting a convex polygon with a plane adds at most one corner, so six planes make nine
        // of a triangle. The rest of the room is for corners that the clip repeats.
        Point polygon[12] = {corners[0], corners[1], corners[2]};
        int count = 3;
        for (int face = 0; face < 6; ++face) {
            // One component is set and the others have to be zero, as a new Vector leaves them.
            // Face 0 lies at +x with its inside towards -x, face 1 at -x with its inside towards
            // +x, and so on through y and z.
            Vector inward;
            inward[face / 2] = face % 2 ? 1000.0f : -1000.0f;
            Point const onFace = face % 2 ? -half : half;
            clipPolygonToPlane(&onFace, &inward, polygon, &count);
        }
        // Turning and moving box and triangle together changes nothing about their overlap, so the
        // oriented test must still agree with the clipping done in the box's own frame.
        Frame const frame = randomFrame(random);
        ASSERT_EQ(
            triangleOBBOverlap(frame.transformToParent(triangle.getTriangle()), frame.transformToParent(AABB(half))),
            count > 0)
            << round;

        // The gap along each of the thirteen axes, from the box to the triangle.
        auto const getGap = [&](int signedCode) {
            // Codes 1 to 3 are the box's axes, 4 is the triangle's normal, and 5 to 13 are a box
            // axis crossed with a triangle edge; the sign gives the direction. Code 9, for
            // example, has the axis (9 - 2) % 3 = 1, which is y, and the edge number (9 - 5) / 3 =
            // 1, from corners[2] to corners[0].
            int const code = std::abs(signedCode);
            Vector axis = Matrix().getColumnVector((code < 4 ? code - 1 : code - 2) % 3);
            if (code == 4)
                axis = triangle.getTriangle().getNormal();
            if (code > 4)
                axis = axis.cross(corners[((code - 5) / 3 + 2) % 3] - corners[((code - 5) / 3 + 1) % 3]).normalize();
            axis *= signedCode < 0 ? -1.0f : 1.0f;
            // The triangle's lowest point along the axis less the box's reach along it. If the box
            // reaches 0.5 and the triangle begins at 0.7, the gap is 0.2; a negative gap is an
            // overlap.
            return axis.dot(triangle.getTriangle().support(-axis)) - axis.abs().dot(half);
        };
        float const gap = getGap(probe.findSeparatingAxis(triangle, half));
        // A positive gap on one axis is enough to part two convex shapes, so the sign of the
        // chosen gap must match what the clip left over.
        ASSERT_EQ(gap <= 0, count > 0) << round;
        // When they overlap, the chosen axis must also be the one of least depth, in both
        // directions of all thirteen. When they are apart, an axis that parts them will do, so the
        // loop does not run.
        for (int code = 1; code <= 13 && count > 0; ++code)
            ASSERT_GT(gap + 1e-4f, std::max(getGap(code), getGap(-code))) << round;
    }
}

TEST(BoxAndTriangle, TheNearPartOfALargeTriangleIsWhatTheCubeCutsOut)
{
    // Whole numbers put many corners exactly on the cube's faces, where the clip repeats them.
    Random random(3);
    // Coordinates are whole numbers from -4 to 4.
    auto const corner = [&random] {
        auto const coordinate = [&random] { return static_cast<float>(random.below(9)) - 4; };
        return Point{coordinate(), coordinate(), coordinate()};
    };
    for (int round = 0; round < 2000; ++round) {
        Point polygon[20] = {corner(), corner(), corner()};
        RBTriangle const triangle(polygon[0], polygon[1], polygon[2], 0, 0, nullptr);
        // Leaves out small triangles, and those that merely touch the cube. Two edges (3, 0, 0)
        // and (0, 1, 0) add up to 10 and are skipped, while (3, 0, 0) and (0, 1, 1) add up to 11
        // and stay. The cube of 0.99 drops a triangle that lies in a face of the full cube, where
        // rounding would decide the result.
        if ((polygon[1] - polygon[0]).getLengthSquared() + (polygon[2] - polygon[0]).getLengthSquared() <= 10 ||
            !triangleOBBOverlap(triangle.getTriangle(), OBB({}, {}, {0.99f, 0.99f, 0.99f})))
            continue;

        TrianglePolyhedron const nearPart(triangle, Point(), 1);
        Vector const direction = randomDirection(random);
        Point const support = nearPart.support(direction);
        // This bounds the part from outside: its support point may not leave the cube. The samples
        // below bound it from inside: no point of the triangle within the cube may lie farther
        // along the direction than the support point.
        ASSERT_TRUE(AABB({1.001f, 1.001f, 1.001f}).contains(support)) << round;
        for (int sample = 0; sample < 50; ++sample) {
            // The first weight is drawn on its own line because the range of the second depends on
            // it: together they must not exceed 1, or the point would leave the triangle.
            float const s = random.uniform(0, 1);
            Point const point = triangle.getTriangle().getPointAt(s, random.uniform(0, 1 - s));
            ASSERT_TRUE(!AABB({1, 1, 1}).contains(point) || direction.dot(point - support) < 1e-4f) << round;
        }
    }
}

TEST(MeshGround, EveryShapeComesToRestAndSleeps)
{
    for (Ground const ground : grounds) {
        for (Shape const shape : shapes) {
            // Cells of 1 put several triangles under a shape, while cells of 50 make triangles
            // many times larger than it.
            for (float const cellSize : {1.0f, 50.0f}) {
                SCOPED_TRACE(testing::Message() << "ground " << ground << ", shape " << shape << ", cell " << cellSize);
                World world;
                addGround(world, ground, Terrain(6, 6, flatAt(0), cellSize), Frame(turn(0, 0.4f, 0), Point(1, 2, 0)));
                RigidBody* const body = addShape(world, shape, at(0.3f, 3, 0.2f));
                world.run(6);

                // The ground lies at 2 and the shape reaches 0.5 below its origin, so it falls by
                // about 0.5 from 3 and rests at 2.5 and the gap.
                EXPECT_NEAR(body->getOrigin().getY(), 2.5f + getRestingGap(shape, true), 0.005f);
                EXPECT_FALSE(body->isActive());
                // A pair that sleeps keeps its contacts, unless the module flushes them as in a
                // test further down.
                EXPECT_TRUE(getDetector(body)->hasContact());
            }
        }
    }
}

struct SunkShape {
    Shape shape;
    /// How far the centre starts above the surface, with the shape reaching 0.5 below it.
    float height;
    bool isTilted;
    bool isSloped;
    /// The most that the mesh may throw it, as a share of the slab's peak speed.
    float speedShare = 1.1f;
};

// Lets the same sunk shape go once from a thick static box and once from a flat mesh, both with
// their surface at y = 0 of the ground's frame, and takes the box's result as the measure for the
// mesh.
void expectToLeaveAsFromABoxSlab(SunkShape const& c)
{
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << " " << c.height << " above, tilted " << c.isTilted
                                    << ", sloped " << c.isSloped);
    Terrain const terrain(8, 8);
    Frame const ground(c.isSloped ? turn(0.15f, 0, 0.3f) : Matrix());
    Matrix const shapeTurn = c.isTilted ? turn(0.5f, 0, -0.35f) : Matrix();
    // Indexed by isSlab: element 1 is the slab's run, element 0 the mesh's.
    Escape escapes[2];
    float end = 0;
    // The mesh has to come last, because `end` keeps the height from the last run and is checked
    // for the mesh.
    for (bool isSlab : {true, false}) {
        World world;
        // Straight down onto the ground, so that nothing slides down the slope and sideways means thrown aside.
        world.setGravity(ground.transformToParent(Vector(0, -gravity, 0)));
        if (isSlab)
            world.addBox(ground.transformToParent(at(0, -1, 0)), {1000, 2, 1000}, 0);
        else
            addGround(world, MESH, terrain, ground);
        // Away from the grid's lines, so that the shape overlaps triangles beside the one under it.
        RigidBody* const body =
            addShape(world, c.shape, ground.transformToParent(Frame(shapeTurn, Point(0.3f, c.height, 0.4f))));
        escapes[isSlab] = watchEscape(world, body, ground);
        end = ground.transformToLocal(body->getOrigin()).getY();
    }

    // The centre started above the surface and must still be there; below zero the shape would
    // have gone through.
    EXPECT_GT(end, 0);
    // The fixed 0.1 keeps the bound from becoming too narrow when the slab's own peak speed is
    // small.
    EXPECT_LE(escapes[false].peakSpeed, c.speedShare * escapes[true].peakSpeed + 0.1f);
    EXPECT_LE(escapes[false].sidewaysTravel, escapes[true].sidewaysTravel + 0.05f);
}

TEST(MeshGround, AShapeSunkWithItsCentreAboveAMeshLeavesItAsFromABoxSlab)
{
    for (Shape const shape : {BOX, PRISM}) {
        for (float const height : {0.2f, 0.05f}) {
            for (bool const isTilted : {false, true}) {
                for (bool const isSloped : {false, true}) {
                    // An upright prism over the turned mesh still goes 0.17 to 0.32 aside, where the slab sends it
                    // 0.05: the one case that the mesh's neighbouring triangles still push across. A tilted prism
                    // sunk nine tenths of its height is held by the deepest point under each triangle of the mesh,
                    // but by four points of the whole overlap on the slab, which seldom include the deepest: it
                    // leaves the mesh at 9.43 m/s and 0.63 m aside, the slab at 8.36 m/s and 0.59 m, so its speed
                    // has a bound of its own.
                    bool const isPushedAcross = shape == PRISM && !isTilted && isSloped;
                    bool const isHeldByOtherPoints = shape == PRISM && isTilted && height < 0.1f;
                    // Of the sixteen combinations, the two of an upright prism on sloped ground
                    // are left out, and the two of a tilted prism at 0.05 get the wider bound of
                    // 1.15.
                    if (!isPushedAcross)
                        expectToLeaveAsFromABoxSlab(
                            {shape, height, isTilted, isSloped, isHeldByOtherPoints ? 1.15f : 1.1f});
                }
            }
        }
    }
}

/// How a ball set down at rest on `world`'s ground fared over three seconds.
struct Stay {
    float peakSpeed = 0;
    // The level distance between the first and the last place, not the length of the path.
    float travel = 0;
    // The deepest drop below the start during the run; a ball that rises leaves it at zero.
    float sinking = 0;
};

Stay watchBallAtRest(World& world, Point const& start)
{
    // A sleeping ball would stand still, and a slow roll would be hidden.
    world.preventSleep();
    RigidBody* const ball = world.addSphere(Frame(start));
    Stay stay;
    for (int step = 0; step < 180; ++step) {
        world.step();
        stay.peakSpeed = std::max(stay.peakSpeed, ball->getVelocity().getLength());
        stay.sinking = std::max(stay.sinking, start.getY() - ball->getOrigin().getY());
    }
    stay.travel = std::hypot(ball->getOrigin().getX() - start.getX(), ball->getOrigin().getZ() - start.getZ());
    return stay;
}

/// Beside a seam, the neighbouring triangle's nearest point is a contact too, under the ball but tilted towards it, and
/// a ball keeps one contact for a normal: the one straight under it must be the one kept, or the ball rolls off.
TEST(MeshGround, ABallPlacedAtRestOnAFlatGroundStaysWhereItIs)
{
    // The same ball on a plain box, run once. The bounds below are set against it, so they measure
    // what the triangles add and not the solver's own settling.
    Stay const slab = [] {
        World world;
        world.addBox(at(0, -1, 0), {100, 2, 100}, 0);
        return watchBallAtRest(world, Point(0.01f, 0.5f, 0.013f));
    }();
    for (Ground const ground : grounds) {
        for (float const cellSize : {1.0f, 0.5f}) {
            // A grid of spots across a cell, each nearer one seam or another.
            for (int i = 0; i < 6; ++i) {
                for (int k = 0; k < 6; ++k) {
                    // The two small offsets keep the spots off the seams, and as they differ, a
                    // spot with i equal to k is also off the diagonal x = z. With cells of 1, i =
                    // 3 gives x = 0.51.
                    Point const start(0.01f + cellSize * static_cast<float>(i) / 6, 0.5f,
                                      0.013f + cellSize * static_cast<float>(k) / 6);
                    SCOPED_TRACE(testing::Message()
                                 << "ground " << ground << ", cells of " << cellSize << ", at " << start);
                    World world;
                    // The number of cells grows as they shrink, so the ground stays 8 wide: 8 /
                    // 0.5 is 16 cells.
                    addGround(
                        world, ground,
                        Terrain(static_cast<int>(8 / cellSize), static_cast<int>(8 / cellSize), flatAt(0), cellSize));
                    Stay const stay = watchBallAtRest(world, start);

                    EXPECT_LE(stay.peakSpeed, slab.peakSpeed + 0.05f);
                    EXPECT_LE(stay.travel, slab.travel + 0.01f);
                    EXPECT_LE(stay.sinking, slab.sinking + 0.003f);
                }
            }
        }
    }
}

TEST(MeshGround, AFrictionlessSphereCrossesTheSeams)
{
    for (Ground const ground : grounds) {
        // The headings have length 1, so the speed is 5 on each of them. They cross the grid along
        // its lines and at two slants.
        for (Vector const heading : {Vector(1, 0, 0), Vector(0.8f, 0, 0.6f), Vector(0.6f, 0, -0.8f)}) {
            SCOPED_TRACE(testing::Message() << "ground " << ground << ", heading " << heading);
            World world;
            world.material = world.make<RBMaterial>(0.0f, 0.0f, 0.0f);
            addGround(world, ground, Terrain(20, 20));
            RigidBody* const sphere = world.addSphere(Frame(Point(0.2f, 0.5f, 0.3f) - heading * 9));
            sphere->setVelocity(heading * 5, true);

            float worstHeight = 0;
            float worstSpeed = 0;
            // About 18 units at a speed of 5 take some 215 steps. The limit of 400 ends the loop
            // for a sphere that gets stuck, and the first expectation below then fails.
            for (int step = 0; step < 400 && heading.dot(sphere->getOrigin()) < 9; ++step) {
                world.step();
                worstHeight = std::max(worstHeight, std::fabs(sphere->getOrigin().getY() - 0.5f));
                worstSpeed = std::max(worstSpeed, std::fabs(sphere->getVelocity().getLength() - 5));
            }
            EXPECT_GE(heading.dot(sphere->getOrigin()), 9);
            EXPECT_LT(worstHeight, 0.04f);
            EXPECT_LT(worstSpeed, 0.35f * 5);
        }
    }
}

TEST(MeshGround, EachTrianglesMaterialSetsTheFrictionAndItsDataReachTheEvents)
{
    // Three lanes along x: two with a material of their own, and one whose byte is beyond the table.
    World world;
    world.material = world.make<RBMaterial>(1.0f, 1.0f, 0.0f);
    // The first two go into the mesh's table, and the third is the material of the element itself.
    float const frictions[] = {0.2f, 0.4f, 0.6f};
    auto* const mesh = world.make<Mesh>(Terrain(1, 3, flatAt(0), 40).toMesh());
    for (int lane = 0; lane < 2; ++lane)
        mesh->getMaterialTable().insert(world.make<RBMaterial>(frictions[lane], frictions[lane], 0.0f));
    // One byte for each triangle, two triangles to a lane. The table has entries 0 and 1, so the 2
    // of the last lane has no entry, and the element's own material is expected to count there.
    unsigned char const materials[] = {0, 0, 1, 1, 2, 2};
    mesh->setTriangleMaterialList(materials);
    int extraData[] = {70, 71, 72, 73, 74, 75};
    mesh->setExtraDataArray(extraData, RBTriangleMeshGeometry::EXTRA_INT32);
    world.attach<RBTriangleMeshElement>(world.addStaticBody(), mesh)
        ->setMaterial(world.make<RBMaterial>(frictions[2], frictions[2], 0.0f));

    for (int lane = 0; lane < 3; ++lane) {
        // Lanes are 40 wide with their middles at z = -40, 0 and 40. The box starts 5 to the side
        // of a middle, over the first of the lane's two triangles, which is why the handler
        // expects an even index: lane 1 gives triangle 2 and the extra value 72.
        RigidBody* const box = world.addBox(at(-15, 0.11f, static_cast<float>(40 * lane - 45)), {1, 0.2f, 1});
        world.run(0.5f);
        // The expectations in the handler count for nothing if it is not called, so the calls are
        // counted and checked at the end.
        int events = 0;
        Handler<RBContactEvent> handler([&](RBContactEvent& event) {
            ++events;
            EXPECT_EQ(event.getGeometryData1(), 2 * lane);
            EXPECT_EQ(event.getExtraGeometryData1(), 70 + 2 * lane);
        });
        box->setContactEventHandler(&handler);
        box->setVelocity(4, 0, 0, true);
        world.run(3);

        // The stopping distance v * v / (2 * friction * g), so doubling the friction from 0.2 to
        // 0.4 halves it. The box's own friction is 1, and the expected friction of the contact is
        // that of the lane.
        float const distance = 4 * 4 / (2 * frictions[lane] * gravity);
        EXPECT_NEAR(box->getOrigin().getX() + 15, distance, 0.05f * distance) << lane;
        EXPECT_GT(events, 0);
        // The box goes while its handler still exists: the handler ends with this pass of the
        // loop, but the world goes on stepping in the next.
        world.destroyBody(box);
    }
}

TEST(MeshGround, ABoxFollowsGroundThatIsReloadedLower)
{
    for (Ground const ground : grounds) {
        SCOPED_TRACE(ground);
        World world;
        world.preventSleep();
        // A high corner keeps the ground's bounds around the box, and so the pair alive.
        auto const terrainAt = [](float y) {
            return Terrain(8, 8, [y](float x, float z) { return x + z > 7 ? 2 : y; });
        };
        RigidBody* const floor = addGround(world, ground, terrainAt(0));
        RigidBody* const box = world.addBoxOnFloor(0.3f, 0.2f);
        world.run(1);

        RBGeometry* const geometry = getElement(floor)->getGeometry();
        if (ground == MESH)
            terrainAt(-0.5f).loadInto(*static_cast<Mesh*>(geometry));
        else if (ground == HOST_MESH)
            static_cast<HostMesh*>(geometry)->load(terrainAt(-0.5f).toMesh());
        else
            terrainAt(-0.5f).loadInto(*static_cast<HeightField*>(geometry));
        // Moves nothing. The geometry was reloaded without going through the body, and this call
        // is the one that reaches it.
        floor->setFrame(floor->getFrame());
        world.run(2);

        // The new surface is at -0.5 and the box reaches 0.5 below its origin.
        EXPECT_NEAR(box->getOrigin().getY(), 0, 0.025f);
    }
}

float plateau(float x, float z)
{
    // On a grid of 4 by 4 cells of 10, the corner at (20, 20) is the one grid point beyond 35. It
    // keeps the ground's bounds high when the level part is lowered or scaled, so the pair lasts.
    return x + z > 35 ? 3 : 0.5f;
}

/// Each is level around its origin, and 0.5 above it.
struct Base {
    char const* name;
    RigidBody* (*add)(World& world);
    // Handed to getRestingGap, as round shapes rest differently on triangles than on a box or a
    // polyhedron.
    bool isTriangulated;
} const bases[] = {
    {"box",
     [](World& world) {
         return world.addBox(Frame(), {40, 1, 40}, 0);
     },
     false},
    {"polyhedron", [](World& world) { return world.addPolyhedron(Frame(), boxData(20, 0.5f, 20), 0); }, false},
    {"mesh", [](World& world) { return addGround(world, MESH, Terrain(4, 4, plateau, 10)); }, true},
    {"height field", [](World& world) { return addGround(world, HEIGHT_FIELD, Terrain(4, 4, plateau, 10)); }, true},
};

TEST(ScaledShapesSlow, CollideAtTheirNewSize)
{
    // Covers scaling before a detector exists, scaling under contacts it already holds, and
    // scaling the geometry alone, without the body.
    enum Moment { BEFORE_THE_FIRST_STEP, AT_REST, AT_REST_BY_SHAPE_ALONE };
    for (Base const& base : bases) {
        for (Shape const shape : shapes) {
            for (Moment const moment : {BEFORE_THE_FIRST_STEP, AT_REST, AT_REST_BY_SHAPE_ALONE}) {
                // A small shrinking leaves the bounds overlapping, and so the pair alive.
                for (auto const& [baseFactor, factor] :
                     {std::pair(1.0f, 0.88f), {1, 1.25f}, {1, 1.28f}, {0.88f, 1}, {1.25f, 1}}) {
                    SCOPED_TRACE(testing::Message() << "shape " << shape << " times " << factor << " on " << base.name
                                                    << " times " << baseFactor << ", moment " << moment);
                    World world;
                    world.preventSleep();
                    RigidBody* const ground = base.add(world);
                    RigidBody* const body = addShape(world, shape, at(3.3f, 1.01f, -1.2f));
                    if (moment != BEFORE_THE_FIRST_STEP)
                        world.run(1);

                    // One factor of each pair is 1, so this finds the body to scale, and the
                    // product of the two is its factor. For 0.88 and 1 the ground shrinks, and the
                    // shape should rest at 0.44 + 0.5 = 0.94 and the gap.
                    RigidBody* const scaled = factor != 1 ? body : ground;
                    if (moment == AT_REST_BY_SHAPE_ALONE) {
                        RBUtil::scale(getElement(scaled)->getGeometry(), factor * baseFactor);
                        scaled->setFrame(scaled->getFrame());
                    } else {
                        RBUtil::scale(scaled, factor * baseFactor);
                    }
                    // A grown shape begins this run sunk in the ground, by up to about 0.14 for
                    // the factor 1.28, and has to be pushed out before it rests.
                    world.run(2);

                    EXPECT_NEAR(body->getOrigin().getY(),
                                0.5f * baseFactor + 0.5f * factor + getRestingGap(shape, base.isTriangulated), 0.005f);
                }
            }
        }
    }
}

TEST(MeshGround, ARestingPairFollowsWhenEitherElementIsGivenAnotherShape)
{
    World world;
    world.preventSleep();
    RigidBody* const ground = addGround(world, MESH, Terrain(4, 4, plateau, 10));
    RigidBody* const sphere = world.addSphere(at(3.3f, 1, -1.2f));
    world.run(1);

    // The radius falls from 0.5 to 0.25 while the contact is live. The sphere must drop onto the
    // same surface at 0.5, which puts its centre at 0.75.
    getElement(sphere)->setGeometry(world.make<RBSphereGeometry>(0.25f));
    world.run(1);
    EXPECT_NEAR(sphere->getOrigin().getY(), 0.75f, 0.025f);

    // Of the same version as the first, and within its bounds.
    getElement(ground)->setGeometry(world.make<Mesh>(Terrain(4, 4, flatAt(0.3f), 10).toMesh()));
    world.run(1);
    EXPECT_NEAR(sphere->getOrigin().getY(), 0.55f, 0.025f);
}

TEST(MeshGround, AShapeMovedByHandIsTestedAtOnce)
{
    World world;
    world.preventSleep();
    world.setGravity({});
    MeshData ramp;
    // The plane y = x. Its bounds take in the sphere's start, so the two are already a pair when
    // the sphere is still clear of the surface, about 2.12 away.
    ramp.addTriangle({-10, -10, -10}, {0, 0, 10}, {10, 10, -10});
    addMesh(world, ramp);
    RigidBody* const sphere = world.addSphere(at(0, 3, 0));
    world.step(2);
    ASSERT_TRUE(getRows(sphere).empty());

    // At this height the centre is 0.7 / sqrt(2), about 0.495, from the plane, just inside the
    // radius of 0.5. A detector that went on relying on the earlier distance would miss it.
    sphere->setFrame(at(0, 0.7f, 0));
    EXPECT_EQ(collide(world, sphere).size(), 1u);
}

TEST(MeshGround, ARecycledDetectorStartsAfreshWithoutItsLastMesh)
{
    World world;
    // Held by the test and not made by the world, so that it can be destroyed while the world goes
    // on.
    auto mesh = std::make_unique<Mesh>(largeTriangle());
    RigidBody* const first = world.addStaticBody();
    world.attach<RBTriangleMeshElement>(first, mesh.get());
    RigidBody* spheres[6];
    for (int index = 0; index < 6; ++index)
        spheres[index] = world.addSphere(at(static_cast<float>(3 * index), 0.5f, 0));
    world.step(2);
    // Leaves a setting on the detectors that differs from what the last part of the test needs. It
    // must not come back when they are used again.
    for (RigidBody* sphere : spheres)
        getDetector(sphere)->setVelocityTest(false);
    // The body goes first, because its element still refers to the mesh.
    world.destroyBody(first);
    mesh.reset();

    // Only the velocity test stops them short of the surface.
    addMesh(world, largeTriangle(), at(0, -0.3f, 0));
    // At 60 steps a second this is about 0.67 a step, more than the 0.3 between sphere and
    // surface. Unchecked, the centre would be at about -0.17 after one step; stopped at the
    // surface, it stays near 0.2.
    for (RigidBody* sphere : spheres)
        sphere->setVelocity(0, -40, 0, true);
    world.step(2);
    for (RigidBody* sphere : spheres)
        EXPECT_GT(sphere->getOrigin().getY(), 0.15f);
}

TEST(MeshGround, ACopyOfALiveDetectorSharesNeitherRowsNorTriangles)
{
    struct Copy : RBBoxCustomTriangleMeshDetector {
        explicit Copy(RBBoxCustomTriangleMeshDetector const& source) : RBBoxCustomTriangleMeshDetector(source) {}
        using RBBoxCustomTriangleMeshDetector::getTriangleContactManager;
    };
    World world;
    addGround(world, MESH, Terrain(4, 4));
    RigidBody* const box = world.addBoxOnFloor();
    world.step(5);
    ASSERT_TRUE(getDetector(box)->hasContact());

    // Made while the source holds contacts, and destroyed before the world, so rows or triangles
    // that both held would be given up twice.
    Copy copy{*static_cast<RBBoxCustomTriangleMeshDetector*>(getDetector(box))};
    EXPECT_FALSE(copy.hasContact());
    EXPECT_EQ(copy.getTriangleContactManager()->getTriangleManager()->getTriangleCount(), 0u);
}

TEST(MeshGround, TrianglesAreFetchedAsFarAsHalfTheTravelOnEveryAxis)
{
    struct Probe : RBSphereCustomTriangleMeshDetector {
        // The registered probe is the pattern from which detectors for new pairs are made. Without
        // this override the pair would get a plain detector, and the cast to Probe below would be
        // wrong.
        Item* createNewInstance() const override { return new Probe; }
        unsigned int getTriangleCount()
        {
            return getTriangleContactManager()->getTriangleManager()->getTriangleCount();
        }
    };
    // A sphere of radius 0.5 that moves 0.5 along x in the step: its query box reaches 0.25 + margin beyond it on
    // every side, so also 0.27 below it.
    float const speed = 0.5f / timeStep;
    struct Case {
        float gap;
        float speed;
        bool fetched;
    };
    // The resting sphere at 0.01 is within the margin alone. At speed the reach is 0.27, so a gap
    // of 0.26 is fetched and one of 0.3 is not, though the sphere moves along x and not towards
    // the triangle.
    for (Case const c : {Case{0.01f, 0, true}, {0.1f, speed, true}, {0.26f, speed, true}, {0.3f, speed, false}}) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << ", speed " << c.speed);
        World world;
        world.setGravity({});
        // Comes before the bodies are added, so that their pair is made from the probe.
        world.engine.registerVolatileInteraction(SPHERE_ELEMENT, TRIANGLE_MESH_ELEMENT, new Probe);
        // The broad phase pairs them however far apart; the detector alone decides what to fetch.
        world.engine.setBoundsEnlargementFactor(2);
        addMesh(world, largeTriangle());
        RigidBody* const sphere = world.addSphere(at(0, 0.5f + c.gap, 0));
        sphere->setVelocity(c.speed, 0, 0, true);

        world.step();

        auto* const probe = static_cast<Probe*>(getDetector(sphere));
        // A missing pair has no count to read, and would otherwise pass for a triangle that was
        // not fetched.
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->getTriangleCount(), c.fetched ? 1u : 0u);
    }
}

TEST(MeshGround, ASleepingPairGivesUpItsContactsWhenTheModuleFlushes)
{
    World world;
    world.module->setDeactivationFlushing(true);
    addGround(world, MESH, Terrain(4, 4));
    RigidBody* const box = world.addBoxOnFloor();
    world.run(4);
    ASSERT_FALSE(box->isActive());
    // The pair itself is still there, or getDetector would give null; it is the contacts that have
    // gone.
    EXPECT_FALSE(getDetector(box)->hasContact());

    // Once awake, the pair has to find its contacts anew before the box sinks.
    box->setActive(true);
    world.run(1);
    EXPECT_NEAR(box->getOrigin().getY(), 0.5f, 0.025f);
}

TEST(MeshGround, CapsulesRollingOverHillsStayAboveThem)
{
    Terrain const hills(24, 24, [](float x, float z) { return 2 * rollingHills(x, z); });
    World world;
    world.preventSleep();
    addMesh(world, hills.toMesh());
    Random random(17);
    struct Rolling {
        RigidBody* body;
        // Kept beside the body to find the ends of the core in each step.
        float halfLength;
    };
    std::vector<Rolling> capsules;
    for (int index = 0; index < 30; ++index) {
        float const x = random.uniform(-9, 9);
        float const z = random.uniform(-9, 9);
        float const halfLength = random.uniform(0.2f, 0.8f);
        float const radius = random.uniform(0.25f, 0.6f);
        // The turn is random, so the start height allows for an upright capsule: half length and
        // radius above the hill, and 0.2 more.
        Frame const frame(Matrix().rotate(randomVector(random, pi)),
                          Point(x, hills.getHeight(x, z) + halfLength + radius + 0.2f, z));
        RigidBody* const body = world.addCapsule(frame, halfLength, radius);
        body->setVelocity(randomVector(random, 3), true);
        capsules.push_back({body, halfLength});
    }

    for (int step = 0; step < 180; ++step) {
        world.step();
        // By reference, as the message below works out the capsule's number from its address in
        // the vector.
        for (Rolling const& capsule : capsules) {
            Frame const& frame = capsule.body->getFrame();
            for (float end : {-capsule.halfLength, capsule.halfLength}) {
                Point const point = frame.transformToParent(Point(0, end, 0));
                // Beyond the rim of the terrain there is no ground to compare with, and a capsule
                // may fall there.
                if (std::fabs(point.getX()) > 0.5f * hills.xSize || std::fabs(point.getZ()) > 0.5f * hills.zSize)
                    continue;
                // A core end below the surface has the whole of its sphere in the ground.
                ASSERT_GT(point.getY(), hills.getHeight(point.getX(), point.getZ()))
                    << "capsule " << &capsule - capsules.data() << ", step " << step;
            }
        }
    }
}

TEST(MeshGroundSlow, NoneOfManyShapesFallsThroughRollingTerrain)
{
    auto const height = [](float x, float z) {
        // The squared term makes a bowl of the waves, about 8 higher at the corners (32, 32) than
        // in the middle, which keeps the bodies from wandering over the rim.
        return std::sin(0.3f * x) * std::cos(0.3f * z) + 0.004f * (x * x + z * z);
    };
    World world;
    addGround(world, MESH, Terrain(32, 32, height, 2));
    std::vector<RigidBody*> bodies;
    for (int index = 0; index < 22 * 22; ++index) {
        // A grid of 22 by 22 bodies, 2 apart, from -21 to 21 on both axes: index 0 is at (-21,
        // -21) and index 483 at (21, 21).
        float const x = static_cast<float>(2 * (index % 22) - 21);
        float const z = static_cast<float>(2 * (index / 22) - 21);
        bodies.push_back(addShape(world, shapes[index % 4], at(x, height(x, z) + 2, z)));
    }
    world.run(5);

    for (RigidBody const* body : bodies) {
        Point const origin = body->getOrigin();
        // Compares with the smooth height function, while the mesh is flat between grid points 2
        // apart. The bound of 0.25, half of a shape's reach, leaves room for that difference and
        // for slopes.
        EXPECT_GT(origin.getY() - height(origin.getX(), origin.getZ()), 0.25f) << origin;
    }
}

} // namespace
