/// What the tests of meshes and height fields ask of a shape, as plain values.
#pragma once

#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"
#include "support/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

namespace test {

// Puts a triangle shape through its segment, closest-point and box queries and hands the answers
// back as plain values for tests to compare. The hit structs run their query while being
// constructed, so a temporary can be built and read in one expression. On top of these, one helper
// checks the answers of a shape without triangles, and another feeds random, often non-finite
// input to any shape. Indices come back in the order the query yields them, with no sorting or
// removal of duplicates.
inline std::vector<int> collectIndices(tvk::RBCustomTriangleMeshGeometry const& shape, tvk::AABB const& box)
{
    tvk::ArrayPoolInstance<tvk::RBTriangle, 1> triangles;
    shape.collectTriangles(box, triangles.getInstance(), nullptr, nullptr);
    std::vector<int> indices;
    for (tvk::RBTriangle const& triangle : *triangles)
        indices.push_back(triangle.getIndex());
    return indices;
}

struct NearestHit {
    NearestHit(tvk::RBGeometry const& shape, tvk::Point const& from, tvk::Point const& to)
    {
        // The member initializers have run by now, so a miss leaves -1 in whatever the query does
        // not write; test `found` before reading the rest.
        found = shape.getLineIntersection(from, to, &t, &normal, nullptr, &triangle, &extraData);
    }

    bool found = false;
    float t = -1;
    tvk::Direction normal;
    int triangle = -1;
    int extraData = -1;
};

struct AllHits {
    AllHits(tvk::RBGeometry const& shape, tvk::Point const& from, tvk::Point const& to)
    {
        found = shape.getLineIntersections(from, to, &ts, &normals, nullptr, &triangles, &extraData);
    }

    bool found = false;
    tvk::Array<float> ts;
    tvk::Array<tvk::Direction> normals;
    tvk::Array<int> triangles;
    tvk::Array<int> extraData;
};

inline void expectEmpty(tvk::RBCustomTriangleMeshGeometry const& shape)
{
    tvk::Point const above(0.1f, 100, 0.1f), below(0.1f, -100, 0.1f);
    EXPECT_FALSE(NearestHit(shape, above, below).found);
    EXPECT_FALSE(AllHits(shape, above, below).found);
    EXPECT_TRUE(collectIndices(shape, tvk::AABB(tvk::Vector(1e6f, 1e6f, 1e6f))).empty());
    // Starts as true so that the last check passes only if the query itself writes false.
    bool inside = true;
    EXPECT_TRUE(shape.getClosestPoint(below, &inside, nullptr, nullptr, nullptr, nullptr, nullptr) == tvk::Point());
    EXPECT_FALSE(inside);
}

/// Mostly ordinary values; with the given chance, an extreme one or arbitrary bits.
inline float hostileFloat(Random& random, float chance)
{
    if (!random.chance(chance))
        return random.uniform(-4, 4);
    float const extremes[] = {0, 1e-42f, -1e-20f, 1e12f, -1e20f, 1e30f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN};
    float value = extremes[random.below(std::size(extremes))];
    // Half of the unusual values are replaced by raw bits. At a chance of 0.15, a coordinate is
    // thus a listed extreme or raw bits 7.5% of the time each, and about 38% of segments (0.85 to
    // the sixth power) keep six ordinary coordinates.
    if (random.chance(0.5f)) {
        unsigned int const bits = random.below(0xFFFFFFFF);
        std::memcpy(&value, &bits, sizeof value);
    }
    return value;
}

/// Every query with hostile arguments. Whatever a shape holds, its box is finite and its crossings are on the segment.
inline void runHostileQueries(tvk::RBCustomTriangleMeshGeometry const& shape, Random& random)
{
    auto const point = [&] {
        return tvk::Point{hostileFloat(random, 0.15f), hostileFloat(random, 0.15f), hostileFloat(random, 0.15f)};
    };
    ASSERT_TRUE(shape.getAABB().getOrigin().isFinite() && shape.getAABB().getExtent().isFinite());
    for (int round = 0; round < 10; ++round) {
        tvk::Point const from = point(), to = point();
        AllHits const hits(shape, from, to);
        for (float t : hits.ts)
            ASSERT_TRUE(t >= 0 && t <= 1) << t;
        NearestHit const nearest(shape, from, to);
        ASSERT_TRUE(!nearest.found || (nearest.t >= 0 && nearest.t <= 1)) << nearest.t;
        // A segment with a NaN or infinite end must report no hit at all.
        ASSERT_FALSE((hits.found || nearest.found) && !(from.isFinite() && to.isFinite()));

        bool inside = false;
        tvk::Direction normal;
        int triangle = 0, extraData = 0;
        // These last results are not checked: the calls only have to return.
        shape.getClosestPoint(from, &inside, &normal, nullptr, &triangle, &extraData, nullptr);
        collectIndices(shape, tvk::AABB(from, to));
    }
}

} // namespace test
