#include "shapes/tvk_rbtriangle.h"

#include <cfloat>
#include <cmath>

namespace tvk {

template ArrayPoolInstance<RBTriangle, 1>::ArrayPoolInstance();
template ArrayPoolInstance<RBTriangle, 1>::~ArrayPoolInstance();
template void ArrayPoolInstance<RBTriangle, 1>::flush(int);

namespace {

/// Edges that meet at about a ninth of a degree or less make a sliver.
constexpr float sliverCosine = 0.999998f;

bool areParallel(Vector const& unit1, Vector const& unit2)
{
    return std::fabs(unit1.dot(unit2)) >= sliverCosine;
}

} // namespace

bool RBTriangle::isValid(Point const& a, Point const& b, Point const& c)
{
    Vector edges[] = {b - a, c - a, c - b};
    for (Vector& edge : edges) {
        if (edge.getLengthSquared() < FLT_EPSILON)
            return false;
        edge = edge.normalize();
    }
    return !areParallel(edges[1], edges[0]) && !areParallel(edges[0], edges[2]) && !areParallel(edges[1], edges[2]);
}

} // namespace tvk
