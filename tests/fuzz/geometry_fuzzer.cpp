// Loads arbitrary numbers into polyhedra, meshes and height fields, each over whatever it held before, and queries
// the result.

#include "fuzz/fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using namespace tvk;

namespace {

class Input : public FuzzedDataProvider {
public:
    using FuzzedDataProvider::FuzzedDataProvider;

    int between(int low, int high) { return ConsumeIntegralInRange(low, high); }

    /// Mostly points of a coarse grid, which give ties and degenerate shapes; now and then any bit pattern.
    float number()
    {
        auto const code = ConsumeIntegral<std::int8_t>();
        if (code > -120)
            return code / 8.0f;
        auto const bits = ConsumeIntegral<std::uint32_t>();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    Point point() { return Point{number(), number(), number()}; }

    template <class T, class Make>
    std::vector<T> several(int count, Make make)
    {
        std::vector<T> values(count);
        std::generate(values.begin(), values.end(), make);
        return values;
    }

    std::vector<float> numbers(int count)
    {
        return several<float>(count, [this] { return number(); });
    }

    /// One below and one above the valid range are included.
    template <class Index>
    std::vector<Index> indices(int count, int vertexCount)
    {
        return several<Index>(count, [=] { return static_cast<Index>(between(-1, vertexCount)); });
    }
};

void query(Input& input, RBGeometry const& shape)
{
    Point const from = input.point();
    Point const to = input.point();
    Array<float> ts;
    Array<Direction> normals;
    Array<int> data;
    Array<int> extraData;
    shape.getLineIntersections(from, to, &ts, &normals, nullptr, &data, &extraData);
    test::require(ts.getCardinality() == normals.getCardinality(), "crossings and normals are out of step");

    float t = 0;
    Direction normal;
    bool inside = false;
    int word = 0;
    shape.getLineIntersection(from, to, &t, &normal, nullptr, &word, &word);
    shape.getClosestPoint(from, &inside, &normal, nullptr, &word, &word, nullptr);
}

void queryTriangles(Input& input, RBCustomTriangleMeshGeometry const& shape)
{
    query(input, shape);
    Point const centre = input.point();
    Array<RBTriangle> triangles;
    shape.collectTriangles(AABB(centre, Vector(input.point()).abs()), &triangles, nullptr, nullptr);
}

void fuzzPolyhedron(Input& input, RBConvexPolyhedronGeometry& polyhedron)
{
    int const vertexCount = input.between(0, 16);
    auto const points = input.several<Point>(vertexCount, [&] { return input.point(); });
    auto const staleSupport = polyhedron.getStartingSupport();

    bool loaded = false;
    if (input.ConsumeBool()) {
        loaded = polyhedron.loadGeometry(points.data(), vertexCount, input.ConsumeBool() ? input.number() : 0.001f);
    } else {
        // Few random lists are closed surfaces, so the other choice is a tetrahedron's.
        auto const polygons = input.ConsumeBool()
                                  ? input.indices<int>(input.between(0, 60), vertexCount)
                                  : std::vector<int>{0, 1, 2, -1, 0, 3, 1, -1, 1, 3, 2, -1, 2, 3, 0, -1};
        loaded = polyhedron.loadGeometry(points.data(), vertexCount, polygons.data(), polygons.size());
    }
    test::require(loaded != polyhedron.isEmpty(), "the polyhedron disagrees with its load's result");

    if (input.ConsumeBool())
        RBUtil::scale(&polyhedron, input.number());
    query(input, polyhedron);
    polyhedron.support(input.point(), staleSupport);
}

void fuzzMesh(Input& input, RBTriangleMeshGeometry& mesh)
{
    int const vertexCount = input.between(0, 40);
    int const triangleCount = input.between(0, 60);
    auto coordinates = input.numbers(3 * vertexCount);
    Vector const scale = input.ConsumeBool() ? Vector(input.point()) : Vector(1, 1, 1);
    std::vector<std::uint16_t> externalIndices;

    bool loaded = false;
    if (input.ConsumeBool()) {
        auto const indices = input.indices<int>(3 * triangleCount, vertexCount);
        loaded = mesh.loadGeometry(coordinates.data(), vertexCount, indices.data(), triangleCount, scale);
    } else {
        bool const isStrip = input.ConsumeBool();
        externalIndices = input.indices<std::uint16_t>(isStrip ? triangleCount + 2 : 3 * triangleCount, vertexCount);
        loaded = mesh.loadExternalGeometry(coordinates.data(), vertexCount, 3 * sizeof(float), externalIndices.data(),
                                           isStrip ? triangleCount : 3 * triangleCount, isStrip ? 2 : 6, {}, {},
                                           nullptr, nullptr, nullptr, {}, scale);
    }
    test::require(loaded || mesh.getTriangleCount() == 0, "a refused mesh is not empty");

    if (input.ConsumeBool())
        RBUtil::scale(&mesh, input.number());
    queryTriangles(input, mesh);
    Array<RBTriangle> triangles;
    Point const centre = input.point();
    mesh.collectTriangles(OBB(Matrix().rotate(input.point()), centre, Vector(1, 2, 3)), &triangles, nullptr);
}

void fuzzHeightField(Input& input, RBHeightFieldGeometry& field)
{
    int const columns = input.between(-1, 9);
    int const rows = input.between(-1, 9);
    auto const heights = input.numbers(std::max(columns, 0) * std::max(rows, 0));
    Point const size = input.point();

    bool const loaded = field.loadGeometry(heights.data(), columns, rows, size.getX(), size.getZ());
    test::require(loaded == (field.getHeightFieldData() != nullptr), "the field disagrees with its load's result");

    if (input.ConsumeBool())
        RBUtil::scale(&field, input.number());
    queryTriangles(input, field);
    field.getHeightAtPoint(input.point());
    field.getNormalAtPoint(input.point());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    test::FuzzAllocator allocator;
    Input input(data, size);
    RBConvexPolyhedronGeometry polyhedron;
    RBTriangleMeshGeometry mesh;
    RBHeightFieldGeometry field;

    for (int load = 0; load < 4 && input.remaining_bytes() > 0; ++load) {
        switch (input.between(0, 2)) {
        case 0:
            fuzzPolyhedron(input, polyhedron);
            break;
        case 1:
            fuzzMesh(input, mesh);
            break;
        default:
            fuzzHeightField(input, field);
        }
    }
    return 0;
}
