/// What the separating-axis tests of a box share. Internal to the library.
#pragma once

#include "shapes/tvk_rbboxgeometry.h"

namespace tvk {

/// Finds, among axes of any length, the first along which two shapes overlap least.
class LeastOverlap {
public:
    /// `fallback` stands unless some axis has a squared depth below the limit.
    LeastOverlap(int fallback, float squaredDepthLimit) : axis(fallback), squaredSeparation(squaredDepthLimit) {}

    /// The separation comes times the axis's length. The squared depths are compared without dividing.
    void consider(int candidate, float separation, float candidateSquaredLength)
    {
        if (square(separation) * squaredLength < squaredSeparation * candidateSquaredLength) {
            axis = candidate;
            squaredSeparation = square(separation);
            squaredLength = candidateSquaredLength;
        }
    }

    int getAxis() const { return axis; }

private:
    int axis = 0;
    float squaredSeparation = 0.0f;
    float squaredLength = 1.0f;
};

/// The other end of a box's edge along `axis`.
inline Point mirror(Point const& corner, int axis)
{
    // A new point stays in registers; reading a whole point right after storing one of its components stalls.
    auto const get = [&](int component) { return component == axis ? -corner[component] : corner[component]; };
    return Point(get(0), get(1), get(2));
}

/// Writes the corner, the edge or the loop of the face that a box turns towards a unit direction, and returns the
/// number of points: 1, 2 or 4. The first point lies farthest along the direction.
inline int findIncidentFeature(RBBoxGeometry const& box, Vector const& direction, Point* points)
{
    // An edge lies flat when its cosine with the direction is below this.
    constexpr float flatEdgeCosine = 0.1f;

    Point const corner = box.support(direction, Point());
    int count = 0;
    points[count++] = corner;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(direction[axis]) < flatEdgeCosine)
            points[count++] = mirror(corner, axis);
    }
    if (count == 3) {
        points[count++] = points[2];
        points[2] = points[1] + (points[3] - corner);
    }
    return count;
}

} // namespace tvk
