/*
 * Places one rolling terrain, held as a height field, a mesh and a host mesh, by random frames and
 * checks that the bounds of the three elements enclose its sample points.
 */
#include "shapes/tvk_rbshapeelements.h"
#include "support/matchers.h"
#include "support/memory_check.h"
#include "support/random_geometry.h"
#include "support/terrain.h"

using namespace tvk;
using namespace test;

namespace {

using MeshElements = MemoryTest;

AABB boundsOf(RBElement&& element, Frame const& frame)
{
    AABB bounds;
    element.computeBounds(bounds, frame);
    return bounds;
}

TEST_F(MeshElements, BoundsEncloseThePlacedGround)
{
    Terrain const terrain(10, 20, [](float x, float z) { return 7 + rollingHills(x, z); });
    HeightField field(terrain);
    Mesh mesh(terrain.toMesh());
    HostMesh custom(terrain.toMesh());

    Random random(1);
    for (int round = 0; round < 20; ++round) {
        Frame const frame = randomFrame(random, 50);
        for (AABB bounds : {boundsOf(RBHeightFieldElement(&field, nullptr), frame),
                            boundsOf(RBTriangleMeshElement(&mesh, nullptr), frame),
                            boundsOf(RBCustomTriangleMeshElement(&custom, nullptr), frame)}) {
            // Sample points may lie exactly on the bounds, so a small margin absorbs rounding.
            bounds.enlarge(1e-3f);
            for (Point const& sample : terrain.samples)
                ASSERT_TRUE(bounds.contains(frame.transformToParent(sample)));
            // Bounds of unlimited size would pass the loop above, so this caps them around the
            // place where height 7, the ground's base level, lands.
            EXPECT_TRUE(AABB(frame.transformToParent(Point(0, 7, 0)), Vector(12, 12, 12)).contains(bounds));
        }
    }
}

} // namespace
