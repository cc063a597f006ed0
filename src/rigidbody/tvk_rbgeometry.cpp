/*
 * Checks the sizes that a host gives a shape, moves the version on when one shape is assigned to
 * another, and reduces the list of all crossings to the nearest one.
 */
#include "rigidbody/tvk_rbgeometry.h"

#include "foundation/tvk_assert.h"
#include "foundation/tvk_scratch.h"

#include <cfloat>
#include <cmath>

namespace tvk {

float RBGeometry::requireSize(float size, char const* message)
{
    // NaN fails the comparison and infinity the finiteness test, so both stop the program.
    if (!(size >= 0.0f && std::isfinite(size)))
        fatalError(message);
    return size;
}

Vector const& RBGeometry::requireFinite(Vector const& value, char const* message)
{
    if (!value.isFinite())
        fatalError(message);
    return value;
}

RBGeometry& RBGeometry::operator=(RBGeometry const& other)
{
    Item::operator=(other);
    // The result is above this shape's old version and no lower than the other's: 3 here and 7
    // there give 7, while 7 here and 3 there give 8.
    version = max(other.version, version + 1);
    return *this;
}

bool RBGeometry::getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal, int* reserved,
                                     int* geometryData, int* extraGeometryData) const
{
    static Scratch<Array<float>> ts;
    static Scratch<Array<Direction>> normals;
    static Scratch<Array<int>> data;
    static Scratch<Array<int>> extraData;
    ScopedClear const clearTs(ts);
    ScopedClear const clearNormals(normals);
    ScopedClear const clearData(data);
    ScopedClear const clearExtraData(extraData);

    if (!getLineIntersections(from, to, &ts, normal ? &normals : nullptr, reserved, geometryData ? &data : nullptr,
                              extraGeometryData ? &extraData : nullptr))
        return false;

    *t = FLT_MAX;
    for (unsigned int index = 0; index < ts.getCardinality(); ++index) {
        // The crossings need not be sorted. The test is strict, so of 0.7, 0.2, 0.2 the second is
        // kept, along with its normal and data.
        if (ts[index] < *t) {
            *t = ts[index];
            if (normal)
                *normal = normals[index];
            if (geometryData)
                *geometryData = data[index];
            if (extraGeometryData)
                *extraGeometryData = extraData[index];
        }
    }
    return true;
}

} // namespace tvk
