// Loads arbitrary numbers into polyhedra, meshes and height fields, each over whatever it held before, and queries
// the result. Measures segments and solves eigen systems of any size against answers from their definitions.

#include "fuzz/fuzz_support.h"
#include "support/math_oracles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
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

/// Reaches the solver that the planes and the boxes fit with.
struct EigenSolver : Plane {
    using Plane::solveEigen3;
};

/// Points of the coarse grid times a power of two, from far below a millimetre to far beyond a kilometre, so that
/// short and long segments at every angle the grid allows meet one another.
void fuzzSegments(Input& input)
{
    float const unit = std::ldexp(1.0f, input.between(-50, 40));
    auto const gridPoint = [&] {
        return Point{input.ConsumeIntegral<std::int8_t>() * unit, input.ConsumeIntegral<std::int8_t>() * unit,
                     input.ConsumeIntegral<std::int8_t>() * unit};
    };
    LineSegment const a(gridPoint(), gridPoint());
    LineSegment const b(gridPoint(), gridPoint());
    float reach = 0;
    for (Point const& end : {a.getOrigin(), a.getEndPoint(), b.getOrigin(), b.getEndPoint()}) {
        for (int axis = 0; axis < 3; ++axis)
            reach = std::fmax(reach, std::fabs(end[axis]));
    }

    float s = -1;
    float t = -1;
    double const distance = std::sqrt(double{a.getSquaredDistanceTo(b, &s, &t)});
    test::require(s >= 0 && s <= 1 && t >= 0 && t <= 1, "a segment pair's parameters lie outside the segments");
    test::require(std::fabs(distance - a.getPointAt(s).getDistanceTo(b.getPointAt(t))) <= 1e-4 * reach,
                  "a segment pair's distance is not that of its points");
    // Segments within the parallel bound of each other, sin^2 of their angle below FLT_EPSILON, lose at most their
    // length times that sine, about 1.2e-3 of the reach.
    test::require(std::fabs(distance - test::segmentDistance(a, b)) <= 2e-3 * reach,
                  "a segment pair's distance is not the least");
}

/// A symmetric matrix of any finite size either solves or is refused, never solved wrongly.
void fuzzEigenSolve(Input& input)
{
    int const exponent = input.between(-150, 130);
    Matrix m;
    bool finite = true;
    for (int row = 0; row < 3; ++row) {
        for (int column = row; column < 3; ++column) {
            m(row, column) = m(column, row) = std::ldexp(input.number(), exponent);
            finite = finite && std::isfinite(m(row, column));
        }
    }
    Point const untouched(7, 7, 7);
    Point values = untouched;
    Matrix const vectors = EigenSolver::solveEigen3(m, values);
    if (values == untouched) {
        test::require(vectors == Matrix(), "a refused eigen solve is not the identity");
        return;
    }
    test::require(finite, "an eigen solve of a matrix that is not finite succeeds");
    test::EigenErrors const errors = test::measureEigenSolution(m, vectors, values);
    test::require(errors.orthonormality <= 1e-4, "an eigen solve gives vectors that are not orthonormal");
    test::require(errors.residual <= 1e-4, "an eigen solve gives values and vectors that do not fit the matrix");
    test::require(values[0] >= values[1] && values[1] >= values[2], "eigenvalues are not sorted");
}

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

/// Sometimes scales the geometry by a number of the input. A factor that is not finite is the caller's error, which
/// stops the program, so it is passed over.
void maybeScale(Input& input, RBGeometry* geometry)
{
    if (input.ConsumeBool()) {
        if (float const factor = input.number(); std::isfinite(factor))
            RBUtil::scale(geometry, factor);
    }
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

    maybeScale(input, &polyhedron);
    query(input, polyhedron);
    polyhedron.support(input.point(), staleSupport);
}

/// Loading with a scale and loading with its negative and then scaling by -1 give the same vertices, and the same
/// corners in the same order, whether or not the scale mirrors.
void requireMirrorsAgree(RBTriangleMeshGeometry const& mesh, std::vector<float> const& coordinates,
                         std::vector<int> const& indices, Vector const& scale)
{
    RBTriangleMeshGeometry negated;
    if (!negated.loadGeometry(coordinates.data(), mesh.getVertexCount(), indices.data(), mesh.getTriangleCount(),
                              -scale) ||
        !negated.scale(-1))
        return;
    bool const sameCorners =
        std::equal(mesh.getIndices(), mesh.getIndices() + mesh.getIndicesSize(), negated.getIndices());
    bool const sameVertices =
        std::equal(mesh.getVertices(), mesh.getVertices() + mesh.getVertexCount(), negated.getVertices());
    test::require(sameCorners && sameVertices, "the two ways to mirror a mesh disagree");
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
        if (loaded && scale.isFinite() && scale.getX() * scale.getY() * scale.getZ() != 0)
            requireMirrorsAgree(mesh, coordinates, indices, scale);
    } else {
        bool const isStrip = input.ConsumeBool();
        externalIndices = input.indices<std::uint16_t>(isStrip ? triangleCount + 2 : 3 * triangleCount, vertexCount);
        loaded = mesh.loadExternalGeometry(coordinates.data(), vertexCount, 3 * sizeof(float), externalIndices.data(),
                                           isStrip ? triangleCount : 3 * triangleCount, isStrip ? 2 : 6, {}, {},
                                           nullptr, nullptr, nullptr, {}, scale);
    }
    test::require(loaded || mesh.getTriangleCount() == 0, "a refused mesh is not empty");

    maybeScale(input, &mesh);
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

    maybeScale(input, &field);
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
        switch (input.between(0, 4)) {
        case 0:
            fuzzPolyhedron(input, polyhedron);
            break;
        case 1:
            fuzzMesh(input, mesh);
            break;
        case 2:
            fuzzHeightField(input, field);
            break;
        case 3:
            fuzzSegments(input);
            break;
        default:
            fuzzEigenSolve(input);
        }
    }
    return 0;
}
