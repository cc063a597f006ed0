// A segment against a height field. Between two crossings of the grid's columns, rows and diagonals the segment is
// over a single triangle, so its height above the surface is linear there and a change of sign gives the exact hit.

#include "foundation/tvk_scratch.h"
#include "math/tvk_clipinterval.h"
#include "shapes/tvk_rbheightfieldgeometry.h"

#include <algorithm>
#include <iterator>

namespace tvk {

namespace {

/// Steps through the whole numbers that lie strictly between the ends of a linear coordinate, up or down: that is,
/// through the lines of one family in the order in which a segment crosses them.
class LineWalk {
public:
    LineWalk(float from, float to)
    {
        // A falling coordinate is its own negation rising.
        float const direction = static_cast<float>(sign(to - from));
        start = from * direction;
        end = to * direction;
        line = static_cast<std::int64_t>(std::floor(start));
        advance();
    }

    /// The share of the way at which the next line is crossed; infinite when none is left.
    float getNext() const { return next; }

    void advance()
    {
        float const position = static_cast<float>(++line);
        next = position < end ? (position - start) / (end - start) : INFINITY;
    }

private:
    float start = 0.0f;
    float end = 0.0f;
    std::int64_t line = 0;
    float next = 0.0f;
};

} // namespace

bool RBHeightFieldGeometry::clip(Point const& a, Point const& b, float& t0, float& t1) const
{
    ClipInterval left;
    bool const isOverGrid = left.keepBehind(-a.getX(), -b.getX()) &&
                            left.keepBehind(a.getX() - xAxis.getEnd(), b.getX() - xAxis.getEnd()) &&
                            left.keepBehind(-a.getZ(), -b.getZ()) &&
                            left.keepBehind(a.getZ() - zAxis.getEnd(), b.getZ() - zAxis.getEnd());
    t0 = left.entry;
    t1 = left.exit;
    return isOverGrid;
}

/// Appends, in order, where the segment enters the grid, passes from one triangle to the next, and leaves.
bool RBHeightFieldGeometry::trace(Point const& a, Point const& b, Array<float>* ts) const
{
    float t0 = 0.0f;
    float t1 = 0.0f;
    if (isEmpty() || !(b - a).isFinite() || !clip(a, b, t0, t1))
        return false;

    Point const entry = clampToGrid(a + (b - a) * t0);
    Point const exit = clampToGrid(a + (b - a) * t1);
    LineWalk families[] = {{entry.getX(), exit.getX()},
                           {entry.getZ(), exit.getZ()},
                           {entry.getX() + entry.getZ(), exit.getX() + exit.getZ()}};
    auto const comesFirst = [](LineWalk const& one, LineWalk const& other) { return one.getNext() < other.getNext(); };

    ts->insert(t0);
    for (;;) {
        LineWalk& first = *std::min_element(std::begin(families), std::end(families), comesFirst);
        if (first.getNext() > 1.0f)
            break;
        ts->insert(std::min(t0 + first.getNext() * (t1 - t0), t1));
        first.advance();
    }
    ts->insert(t1);
    return true;
}

bool RBHeightFieldGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                                 Array<Direction>* normals, int*, Array<int>* geometryData,
                                                 Array<int>* extraGeometryData) const
{
    static Scratch<Array<float>> stops;
    ScopedClear const clearStops(stops);
    Point const start = normalized(from);
    Point const end = normalized(to);
    if (!trace(start, end, &stops))
        return false;

    LineSegment const segment(start, end);
    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    bool found = false;
    float gapBefore = deltaheight(segment.getPointAt(stops[0]));
    for (unsigned int index = 1; index < stops.getCardinality(); ++index) {
        float const before = stops[index - 1];
        float const after = stops[index];
        float const gapAfter = deltaheight(segment.getPointAt(after));
        if ((gapBefore > 0.0f) != (gapAfter > 0.0f)) {
            float const t = clamp(before - gapBefore * (after - before) / (gapAfter - gapBefore), before, after);
            crossings.append(t, getNormalAtNormalizedPoint(clampToGrid(segment.getPointAt(t))));
            found = true;
        }
        gapBefore = gapAfter;
    }
    return found;
}

} // namespace tvk
