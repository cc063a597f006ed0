/// Distances to convex shapes, from their definitions and by search. Nothing here uses the shapes' own
/// queries. Distances are signed: negative inside.
#pragma once

#include "math/tvk_frame.h"
#include "shapes/tvk_rbboxgeometry.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

#include <functional>
#include <optional>

namespace test {

/// `shape` is a sphere, a capsule, a box or a convex polyhedron, and `point` is in its frame.
float signedDistance(tvk::RBGeometry const& shape, tvk::Point const& point);
/// `frame` places the shape, and `point` is in that frame's parent.
float signedDistance(tvk::RBGeometry const& shape, tvk::Frame const& frame, tvk::Point const& point);

/// The gap between two placed shapes of those kinds. It is zero or less when they overlap, but then it is the
/// depth only if a sphere or a capsule reaches in by less than its radius.
float gapBetween(tvk::RBGeometry const& a, tvk::Frame const& frameA, tvk::RBGeometry const& b,
                 tvk::Frame const& frameB);

/// How a signed distance runs along a path, for t from 0 to 1.
struct Passage {
    /// The least distance. Near zero the path grazes, and rounding decides whether it crosses.
    float clearance = 0;
    /// Where the distance turns negative, and where it turns positive again.
    std::optional<float> entry, exit;
};

/// `distanceAt` must fall and then rise, as the distance to a convex shape does along any line.
Passage findPassage(std::function<float(float)> const& distanceAt);
/// The segment is in the shape's frame.
Passage findPassage(tvk::RBGeometry const& shape, tvk::Point const& from, tvk::Point const& to);

} // namespace test
