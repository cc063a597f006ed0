/*
 * Checks the inertia tensors that RBUtil computes and its scaling by positive and negative
 * factors. The first two tests run over one table of shapes, where each row attaches its shape to
 * a body and gives the size from which the expected results follow. The others build their own
 * shapes to look at mirroring and at a geometry shared between elements.
 */
#include "support/matchers.h"
#include "support/polyhedra.h"
#include "support/terrain.h"
#include "support/world.h"
#include "triangles.h"

#include <tovak.h>

#include <algorithm>

using namespace test;
using namespace tvk;

namespace {

struct Solid {
    char const* name;
    /// The whole sides of the box around the shape, which is centred on the origin and has its top on the y axis.
    Vector size;
    void (*attachTo)(World& world, RigidBody* body);
};

// Only the middle row of Terrain(2, 4) has x equal to 0, so the surface is a roof from -1 up to 1
// and fills its {2, 2, 4} box.
float ridge(float x, float /*z*/)
{
    return x == 0 ? 1.0f : -1.0f;
}

Solid const solids[] = {
    {"box",
     {2, 4, 6},
     [](World& w, RigidBody* b) { w.attach<RBBoxElement>(b, w.make<RBBoxGeometry>(2.0f, 4.0f, 6.0f)); }},
    {"sphere", {2, 2, 2}, [](World& w, RigidBody* b) { w.attach<RBSphereElement>(b, w.make<RBSphereGeometry>(1.0f)); }},
    {"capsule",
     {1, 1, 5},
     [](World& w, RigidBody* b) {
         auto* const capsule = w.make<RBCapsuleGeometry>();
         // The extent is half of the axis, so the capsule is 2 * 2 + 2 * 0.5 = 5 long. The quarter
         // turn about y then lays it along z.
         capsule->setExtent(Vector(2, 0, 0));
         capsule->setRadius(0.5f);
         w.attach<RBCapsuleElement>(b, capsule, Frame(Matrix().rotate(Vector(0, pi / 2, 0))));
     }},
    {"polyhedron",
     {2, 4, 6},
     [](World& w, RigidBody* b) { w.attach<RBConvexPolyhedronElement>(b, w.make<Polyhedron>(boxData(1, 2, 3))); }},
    {"mesh",
     {2, 2, 4},
     [](World& w, RigidBody* b) { w.attach<RBTriangleMeshElement>(b, w.make<Mesh>(Terrain(2, 4, ridge).toMesh())); }},
    {"height field",
     {2, 2, 4},
     [](World& w, RigidBody* b) { w.attach<RBHeightFieldElement>(b, w.make<HeightField>(Terrain(2, 4, ridge))); }},
};

/// The solid's faces, each cut into triangles that keep its winding.
MeshData trianglesOf(PolyhedronData const& solid)
{
    MeshData mesh{solid.points, {}};
    // Each polygon ends in -1 and becomes a fan around its first corner: 0 1 2 3 -1 gives (0, 1,
    // 2) and (0, 2, 3). The last polygon needs its -1 too, because start moves one past it.
    for (auto start = solid.polygons.begin(); start != solid.polygons.end();) {
        auto const end = std::find(start, solid.polygons.end(), -1);
        for (auto corner = start + 2; corner != end; ++corner)
            mesh.indices.insert(mesh.indices.end(), {*start, corner[-1], *corner});
        start = end + 1;
    }
    return mesh;
}

TEST(RBUtil, InertiaIsThatOfTheBoxAroundAllShapes)
{
    World world;
    auto const expectBoxInertia = [](RigidBody* body, Vector const& size) {
        RBUtil::computeInertiaTensor(body);
        EXPECT_TRUE(isNear(body->getInertiaTensor().getMatrix(), World::getBoxInertia(size, 12).getMatrix(), 1e-3f));
    };

    for (Solid const& solid : solids) {
        SCOPED_TRACE(solid.name);
        RigidBody* body = world.addBody(at(3, 4, 5), 12);
        solid.attachTo(world, body);
        expectBoxInertia(body, solid.size);
    }

    // The spheres span x from 1 to 8. Only the size of that span counts, not that its middle is at
    // 4.5.
    RigidBody* dumbbell = world.addBody(Point(), 12);
    for (float x : {2.0f, 7.0f})
        world.attach<RBSphereElement>(dumbbell, world.make<RBSphereGeometry>(1.0f), at(x, 0, 0));
    expectBoxInertia(dumbbell, Vector(7, 2, 2));

    RigidBody* custom = world.addBody(Point(), 12);
    world.attach<RBCustomTriangleMeshElement>(custom, world.make<HostMesh>(Terrain(2, 2).toMesh()));
    RBUtil::computeInertiaTensor(custom);
    EXPECT_EQ(custom->getInertiaTensor().getType(), InertiaTensor::ZERO);
}

TEST(RBUtil, ScaledShapesAreBoundedAndHitAtTheirNewSize)
{
    for (Solid const& solid : solids) {
        SCOPED_TRACE(solid.name);
        World world;
        RigidBody* body = world.addStaticBody();
        solid.attachTo(world, body);
        world.step();

        RBUtil::scale(body, 3);
        world.step();

        Point hit;
        // Slightly off the axis, the ray avoids the edge along the ridge. The scaled roof drops 2
        // per unit of x, so it is hit at 2.998 rather than 3, within the tolerance.
        ASSERT_TRUE(world.module->raycast(Point(0.001f, 50, 0.002f), Direction(0, -1, 0), nullptr, &hit));
        EXPECT_NEAR(hit.getY(), 1.5f * solid.size.getY(), 0.01f);
        EXPECT_GE(getElement(body)->getBounds().getExtent().getZ(), 1.5f * solid.size.getZ());
    }
}

TEST(RBUtil, MirroredShapesStillFaceOutward)
{
    World world;
    PolyhedronData const solid = boxData(1, 2, 3).placedAt(at(1, 0, 0));
    RBGeometry* const shapes[] = {world.make<Polyhedron>(solid), world.make<Mesh>(trianglesOf(solid))};
    // Scaled by -2 through the origin, the box is centred on (-2, 0, 0) with half extents (2, 4, 6).
    Point const centre(-2, 0, 0);
    Vector const half(2, 4, 6);
    for (RBGeometry* shape : shapes) {
        SCOPED_TRACE(shape->getClassName());
        // A negative factor turns the winding of the faces over, so normals would point inward
        // unless the scaling makes up for it.
        RBUtil::scale(shape, -2);
        for (int axis = 0; axis < 3; ++axis) {
            for (float side : {1.0f, -1.0f}) {
                Vector outward;
                outward.set(axis, side);
                NearestHit const hit(*shape, centre + outward * 10, centre);
                ASSERT_TRUE(hit.found) << axis << side;
                // On the y axis the face is 4 from the centre and the ray is 10 long, so t is 0.6.
                EXPECT_NEAR(hit.t, 1 - half[axis] / 10, 1e-5f) << axis << side;
                EXPECT_TRUE(isNear(hit.normal, outward)) << axis << side;
            }
        }
    }
}

TEST(RBUtil, ANegativeFactorMirrorsWhereASymmetricShapeSitsAndScalesItsSize)
{
    World world;
    RigidBody* const body = world.addBody();
    auto* const sphere = world.make<RBSphereGeometry>(1.0f);
    auto* const box = world.make<RBBoxGeometry>(2.0f, 4.0f, 6.0f);
    auto* const capsule = world.make<RBCapsuleGeometry>(Vector(1, 0, 0), 0.5f);
    RBElement const* const placed = world.attach<RBSphereElement>(body, sphere, at(1, 0, 0));
    world.attach<RBBoxElement>(body, box);
    world.attach<RBCapsuleElement>(body, capsule);

    RBUtil::scale(body, -2, nullptr);

    // The sign goes into the position alone: 1 becomes -2, while radii, lengths and corners stay
    // positive.
    EXPECT_EQ(placed->getLocalGeometryFrame(), at(-2, 0, 0));
    EXPECT_EQ(sphere->getRadius(), 2);
    EXPECT_EQ(box->getCorner(), Point(2, 4, 6));
    EXPECT_EQ(capsule->getRadius(), 1);
    EXPECT_EQ(capsule->getLength(), 4);
}

TEST(RBUtil, SharedShapeIsScaledOnceWhenScaledShapesAreTracked)
{
    World world;
    auto* const sphere = world.make<RBSphereGeometry>(1.0f);
    RigidBody* body = world.addBody();
    RBElement const* offset = world.attach<RBSphereElement>(body, sphere, at(1, 0, 0));
    world.attach<RBSphereElement>(body, sphere);

    Set<RBGeometry*> scaled;
    // The set lets the second element find the sphere already scaled. The offset belongs to the
    // element and is scaled regardless.
    RBUtil::scale(body, 2, &scaled);
    EXPECT_EQ(sphere->getRadius(), 2);
    EXPECT_EQ(offset->getLocalGeometryFrame(), at(2, 0, 0));

    // Without a set, each of the two elements scales the sphere: 2 * 2 * 2 = 8.
    RBUtil::scale(body, 2, nullptr);
    EXPECT_EQ(sphere->getRadius(), 8);
}

} // namespace
