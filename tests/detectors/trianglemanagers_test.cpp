/*
 * Checks two managers that keep triangles from one query to the next. A mesh that counts its
 * queries and remembers the last box lets one test repeat that query on the plain mesh and compare
 * the answer with what the triangle manager holds, data included. The contact manager's tests walk
 * through a cell of two triangles by calling begin, then getNextTriangle with reports for the
 * current triangle, then finish, and look at which triangles were tested or kept their contacts.
 */
#include "detectors/tvk_rbtrianglecontactmanager.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/random_geometry.h"
#include "support/terrain.h"
#include "support/world.h"

#include <algorithm>
#include <map>

using namespace tvk;
using namespace test;

namespace {

/// Answers backwards, and then once more with other extra data.
class UnorderedMesh : public HostMesh {
public:
    using HostMesh::HostMesh;

    // The manager has to restore the mesh's order and drop the second triangle of each index. If
    // the mesh finds 4 and 9, the array ends up as 9, 4, 4, 9, where the last two carry -1 as
    // extra data.
    void collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int* reserved,
                          ElementInteraction* interaction) const override
    {
        ++queries;
        lastBox = box;
        HostMesh::collectTriangles(box, triangles, reserved, interaction);
        std::reverse(triangles->begin(), triangles->end());
        // The count is read once at the start, so the appended triangles are not repeated in their
        // turn.
        for (unsigned int position = triangles->getCardinality(); position-- > 0;)
            triangles->insert(RBTriangle({}, {}, {}, (*triangles)[position].getIndex(), -1, nullptr));
    }

    mutable int queries = 0;
    // The box that the manager really asked for, with which the test can repeat the query.
    mutable AABB lastBox;
};

using TriangleManager = MemoryTest;

TEST_F(TriangleManager, HoldsTheShapesAnswerAndKeepsTheDataOfTrianglesThatStay)
{
    MeshData const data = Terrain(20, 20).toMesh();
    UnorderedMesh mesh(data);
    RBTriangleManager<float> managers[2];
    // The data each manager should hold, by triangle index. For a triangle absent from that
    // manager's previous round, operator[] yields 0, which is what fresh data must be.
    std::map<int, float> expected[2];
    for (auto& manager : managers)
        manager.setGeometry(&mesh);

    Random random(1);
    for (int round = 1; round <= 300; ++round) {
        RBTriangleManager<float>& manager = managers[round % 2];
        int const queriesBefore = mesh.queries;
        // A factor of 1 gives the box no slack, so each new random box escapes the last one and
        // costs a query.
        manager.collectTriangles(AABB(randomVector(random).multiplyComponentWise(Vector(7, 4, 7)), {3, 3, 3}), 1,
                                 nullptr);
        ASSERT_EQ(mesh.queries, queriesBefore + 1);

        Array<RBTriangle> answer;
        mesh.HostMesh::collectTriangles(mesh.lastBox, &answer, nullptr, nullptr);
        ASSERT_EQ(manager.getTriangleCount(), answer.getCardinality());
        std::map<int, float> written;
        for (unsigned int position = 0; position < answer.getCardinality(); ++position) {
            RBTriangle const& held = manager.getCachedTriangle(position)->getRBTriangle();
            ASSERT_EQ(held.getIndex(), answer[position].getIndex());
            ASSERT_EQ(held.getExtraData(), answer[position].getExtraData());
            ASSERT_EQ(*manager.getData(position), expected[round % 2][held.getIndex()]);
            written[held.getIndex()] = *manager.getData(position) = static_cast<float>(round);
        }
        // Replacing the map instead of adding to it forgets the triangles that have left, so they
        // must start from 0 when they return.
        expected[round % 2] = written;
    }
}

TEST_F(TriangleManager, AsksAgainOnlyWhenTheBoxEscapesOrTheShapeChanges)
{
    UnorderedMesh mesh(Terrain(8, 8).toMesh());
    RBTriangleManager<float> manager;
    manager.setGeometry(&mesh);
    auto const asks = [&](float x) {
        int const before = mesh.queries;
        // With the factor 1.5, the box fetched at x = 0 reaches 1.5. The box at 0.5 ends exactly
        // there and is still covered, while the one at 0.51 ends at 1.51 and escapes.
        manager.collectTriangles(AABB({x, 0, 0}, {1, 1, 1}), 1.5f, nullptr);
        return mesh.queries > before;
    };

    EXPECT_TRUE(asks(0));
    EXPECT_FALSE(asks(0.5f));
    EXPECT_TRUE(asks(0.51f));
    manager.clear();
    EXPECT_TRUE(asks(0.51f));

    *manager.getData(0) = 1;
    // The box stays the same, so the query can come only from the changed shape. The 1 stored
    // above must not pass to the new triangle 0.
    mesh.load(Terrain(8, 8, flatAt(-0.5f)).toMesh());
    EXPECT_TRUE(asks(0.51f));
    EXPECT_EQ(*manager.getData(0), 0);
    EXPECT_EQ(manager.getCachedTriangle(0)->getRBTriangle().getTriangle().getOrigin().getY(), -0.5f);
}

/// One cell of side 2. Its diagonal is edge 2 of triangle 0 and edge 1 of triangle 1; their shared vertices are
/// number 1 and 2 of triangle 0, and number 0 and 2 of triangle 1.
class TriangleContactManager : public testing::Test {
protected:
    TriangleContactManager()
    {
        // Off centre, because the keys of corners that mirror each other in two axes are equal.
        MeshData data = Terrain(1, 1, flatAt(0), 2).toMesh();
        for (Point& point : data.points)
            point += Vector(0.3f, 0, 0.1f);
        auto* const mesh = world.make<HostMesh>(data);
        manager.setElement(world.attach<RBCustomTriangleMeshElement>(world.addStaticBody(), mesh));
    }

    /// Each triangle's contact has a place of its own, so that none are merged.
    void reportContact(float gap, float reach = 1)
    {
        // A reach of 3 puts the points at x = -1.5 and 1.5, outside the box, which ends at 1.
        Point const point(reach * (manager.getCurrentTriangle()->getRBTriangle().getIndex() == 0 ? -0.5f : 0.5f), 0, 0);
        manager.reportContact(point, point + Vector(0, gap, 0), Direction(0, 1, 0), body, world.material);
    }

    std::vector<int> finish()
    {
        manager.finish(timeStep);
        std::vector<int> triangles;
        for (unsigned int index = 0; index < manager.getContactCount(); ++index)
            triangles.push_back(static_cast<int>(manager.getContact(index)->getGeometryData1()));
        return triangles;
    }

    World world;
    // Members are initialised in the order of their declaration, so the world has to come before
    // the body it creates.
    RigidBody* body = world.addBody();
    AABB const box{Vector(1, 1, 1)};
    RBTriangleContactManager manager;
};

TEST_F(TriangleContactManager, ANeighboursNearerFeatureVoidsAnEdgeOrAVertex)
{
    struct Case {
        char const* name;
        // The two parameters of the closest point on each triangle: (0, 0), (1, 0) and (0, 1) are
        // its vertices 0, 1 and 2. A point counts as on an edge within 0.001 of it, so (0.5,
        // 0.4999), with a sum above 0.999, lies on edge 2.
        float parameters[2][2];
        std::vector<int> survivors;
        float reach = 1;
    };
    Case const cases[] = {
        {"face, shared edge", {{0.3f, 0.3f}, {0, 0.5f}}, {0}},
        {"shared edge, face", {{0.5f, 0.4999f}, {0.3f, 0.3f}}, {1}},
        {"the shared edge twice", {{0.5f, 0.5f}, {0.0005f, 0.5f}}, {0, 1}},
        {"outer edge, shared vertex", {{0.5f, 0.0005f}, {0, 0}}, {0}},
        {"shared edge, outer vertex", {{0.5f, 0.5f}, {1, 0}}, {1}},
        {"one shared vertex twice", {{0.0005f, 0.9995f}, {0, 1}}, {0, 1}},
        {"both void each other, and the nearer stays", {{1, 0}, {0, 1}}, {1}},
        {"outside the box only a face counts", {{0.3f, 0.3f}, {0.5f, 0}}, {0}, 3},
        // Each border starts just beyond its parameter, so a point exactly there is still inside.
        {"the face from its first border on", {{0.3f, 0.001f}, {0.5f, 0}}, {0}, 3},
        {"the face up to its long border", {{0.5f, 0.999f - 0.5f}, {0, 0.5f}}, {0}},
        {"an outer edge up to its end", {{0.999f, 0}, {0.3f, 0.3f}}, {0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clear();
        manager.begin(box, 0.1f);
        for (int triangle = 0; manager.getNextTriangle(); ++triangle) {
            // Triangle 1 is the nearer one, so where triangle 0 alone survives, the kind of
            // feature has outweighed the distance.
            float const gap = triangle == 0 ? 0.01f : 0.005f;
            manager.reportClosestFeature(c.parameters[triangle][0], c.parameters[triangle][1], gap);
            reportContact(gap, c.reach);
        }
        EXPECT_EQ(finish(), c.survivors);
    }
}

TEST_F(TriangleContactManager, ATriangleIsSkippedUntilItMayBeWithinReach)
{
    std::vector<int> testedIn;
    for (int pass = 0; pass < 8; ++pass) {
        if (pass == 6)
            manager.voidTriangleDistances();
        manager.begin(box, 0.125f);
        while (RBCachedTriangle const* const triangle = manager.getNextTriangle()) {
            // A distance of 0.5 at 0.125 a pass lasts for four passes, so triangle 1 is due again
            // in pass 4. That report would last until pass 8, but voiding the distances brings the
            // triangle back in pass 6. Both numbers are exact in binary, so rounding cannot shift
            // a pass.
            manager.reportClosestFeature(RBTriangleContactManager::FACE, 0, 0.5f);
            if (triangle->getRBTriangle().getIndex() == 1)
                testedIn.push_back(pass);
        }
        finish();
    }
    EXPECT_EQ(testedIn, (std::vector<int>{0, 4, 6}));
}

} // namespace
