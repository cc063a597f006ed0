/// Ground in each of its forms, from one height function:
///
///     Terrain const terrain(20, 20, rollingHills);
///     HeightField field(terrain);
///     Mesh mesh(terrain.toMesh());
///     HostMesh custom(terrain.toMesh());
#pragma once

#include "shapes/tvk_rbheightfieldgeometry.h"
#include "shapes/tvk_rbtrianglemeshgeometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace test {

// Three consecutive `indices` make a triangle, and triangles may share points.
struct MeshData {
    unsigned int getVertexCount() const { return static_cast<unsigned int>(points.size()); }
    unsigned int getTriangleCount() const { return static_cast<unsigned int>(indices.size() / 3); }

    tvk::Triangle getTriangle(unsigned int index) const
    {
        return {points[indices[3 * index]], points[indices[3 * index + 1]], points[indices[3 * index + 2]]};
    }

    void addTriangle(tvk::Point const& a, tvk::Point const& b, tvk::Point const& c)
    {
        // The braces copy the corners first, so arguments that refer into `points` outlast its
        // growth. Each triangle gets three points of its own.
        for (tvk::Point const& corner : {a, b, c}) {
            indices.push_back(static_cast<int>(points.size()));
            points.push_back(corner);
        }
    }

    bool loadInto(tvk::RBTriangleMeshGeometry& mesh) const
    {
        return mesh.loadGeometry(points.data(), getVertexCount(), indices.data(), getTriangleCount());
    }

    std::vector<tvk::Point> points;
    std::vector<int> indices;
};

using HeightFunction = std::function<float(float x, float z)>;

inline HeightFunction flatAt(float height)
{
    return [height](float, float) { return height; };
}

/// Between -1 and 1, with slopes of at most 0.4.
inline float rollingHills(float x, float z)
{
    return std::sin(0.4f * x) * std::cos(0.3f * z);
}

/// A grid of square cells, centred on the origin.
struct Terrain {
    // There is one more sample than cells each way: 20 by 20 cells of size 1 make 21 by 21
    // samples, from -10 to 10. x varies fastest, an order on which `loadInto`, `toMesh` and
    // `getHeight` depend.
    Terrain(int xCells, int zCells, HeightFunction const& height = flatAt(0), float cellSize = 1)
        : columns(xCells + 1), rows(zCells + 1), xSize(static_cast<float>(xCells) * cellSize),
          zSize(static_cast<float>(zCells) * cellSize)
    {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                float const x = static_cast<float>(column) * cellSize - xSize / 2;
                float const z = static_cast<float>(row) * cellSize - zSize / 2;
                samples.emplace_back(x, height(x, z), z);
            }
        }
    }

    bool loadInto(tvk::RBHeightFieldGeometry& field) const
    {
        std::vector<float> heights;
        for (tvk::Point const& sample : samples)
            heights.push_back(sample.getY());
        return field.loadGeometry(heights.data(), columns, rows, xSize, zSize);
    }

    bool loadInto(tvk::RBTriangleMeshGeometry& mesh) const { return toMesh().loadInto(mesh); }

    /// The height field's triangles, facing up. Those of cell (i, k) are number 2 * (k * xCells + i) and the next.
    MeshData toMesh() const
    {
        // The samples become the points unchanged, so a sample's number is also its vertex index.
        MeshData mesh{samples, {}};
        for (int row = 0; row + 1 < rows; ++row) {
            for (int column = 0; column + 1 < columns; ++column) {
                int const corner = row * columns + column;
                int const across = corner + columns;
                // Going to +z before +x makes the triangles face +y. With 3 columns, the first
                // cell gives 0, 3, 1 and 3, 4, 1, split along the diagonal from `corner + 1` to
                // `across`.
                mesh.indices.insert(mesh.indices.end(), {corner, across, corner + 1, across, across + 1, corner + 1});
            }
        }
        return mesh;
    }

    /// The surface over (x, z): the plane of the triangle under it, the border cells' planes extended beyond the grid.
    float getHeight(float x, float z) const
    {
        // With 21 samples over a size of 20, coordinate 3.25 falls in cell 13 with a fraction of
        // 0.25. The clamp keeps coordinate 12 in the last cell, 19, with a fraction of 3, which is
        // how that cell's plane extends outwards. Each direction needs at least two samples.
        auto const toCell = [](float coordinate, float size, int samples, int& cell) {
            float const grid = (coordinate + size / 2) * static_cast<float>(samples - 1) / size;
            cell = std::min(std::max(static_cast<int>(std::floor(grid)), 0), samples - 2);
            return grid - static_cast<float>(cell);
        };
        int column = 0;
        int row = 0;
        float const fx = toCell(x, xSize, columns, column);
        float const fz = toCell(z, zSize, rows, row);
        auto const sample = [&](int i, int k) { return samples[(row + k) * columns + column + i].getY(); };
        // The diagonal where `fx + fz` is 1 parts the same two triangles as in `toMesh`, so the
        // two must change together. Each height is measured from the triangle's right-angled
        // corner. If sample (1, 1) is 1 and the rest are 0, fractions of 0.75 give 1 - 0.25 - 0.25
        // = 0.5.
        if (fx + fz <= 1)
            return sample(0, 0) + fx * (sample(1, 0) - sample(0, 0)) + fz * (sample(0, 1) - sample(0, 0));
        return sample(1, 1) + (1 - fx) * (sample(0, 1) - sample(1, 1)) + (1 - fz) * (sample(1, 0) - sample(1, 1));
    }

    // Counts of samples, not of cells.
    int columns = 0;
    int rows = 0;
    float xSize = 0;
    float zSize = 0;
    std::vector<tvk::Point> samples;
};

// The result of loading is dropped; call `loadInto` directly to check it.
struct HeightField : tvk::RBHeightFieldGeometry {
    explicit HeightField(Terrain const& terrain) { terrain.loadInto(*this); }
};

struct Mesh : tvk::RBTriangleMeshGeometry {
    explicit Mesh(MeshData const& data) { data.loadInto(*this); }
};

/// A custom mesh as a host would write it, which tests every triangle's box. Its queries serve as brute force too.
class HostMesh : public tvk::RBCustomTriangleMeshGeometry {
public:
    /// A triangle's extra data is its index plus this.
    static constexpr int extraDataOffset = 1000;

    explicit HostMesh(MeshData const& data) { load(data); }

    // The bounds start at the first point, since starting at the origin would stretch them for a
    // mesh that lies away from it. A later call replaces the data and the extent together.
    void load(MeshData const& newData)
    {
        data = newData;
        tvk::Point low = data.points.empty() ? tvk::Point() : data.points[0];
        tvk::Point high = low;
        for (tvk::Point const& point : data.points) {
            low = componentMin(low, point);
            high = componentMax(high, point);
        }
        setExtent(low.getX(), high.getX(), low.getY(), high.getY(), low.getZ(), high.getZ());
    }

    // Selects by bounding box, so a triangle can be reported though it misses `box` itself.
    // Triangle 7 carries 1007 as its extra data. Nothing is written through the two unnamed
    // arguments.
    void collectTriangles(tvk::AABB const& box, tvk::Array<tvk::RBTriangle>* triangles, int*,
                          tvk::ElementInteraction*) const override
    {
        for (int index = 0; index < static_cast<int>(data.getTriangleCount()); ++index) {
            tvk::Triangle const triangle = data.getTriangle(index);
            tvk::Point const a = triangle.getVertex(0), b = triangle.getVertex(1), c = triangle.getVertex(2);
            if (box.intersects(
                    tvk::AABB::fromCorners(componentMin(componentMin(a, b), c), componentMax(componentMax(a, b), c))))
                triangles->insert(tvk::RBTriangle(a, b, c, index, index + extraDataOffset, nullptr));
        }
    }

private:
    // A copy, so the source may be a temporary.
    MeshData data;
};

} // namespace test
