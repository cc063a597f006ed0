/// Where a capsule comes close to a convex polyhedron: what rigid capsules and those of characters share. Internal to
/// the library.
#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_frame.h"

namespace tvk {

class RBConvexPolyhedronGeometry;

/// In world coordinates.
struct PolyhedronCapsuleContact {
    /// Midway between the two surfaces.
    Point point;
    /// From the polyhedron towards the capsule.
    Direction normal;
    /// The distance between the surfaces, negative in an overlap.
    float gap = 0.0f;
};

/// A capsule in world coordinates, whose axis stays clear of the polyhedron.
struct CapsuleProbe {
    /// The ends of the axis, in the order in which they are tried.
    Point ends[2];
    /// The same two points. An edge that runs parallel to the axis is measured from this segment's start.
    LineSegment axis;
    float radius = 0.0f;
    /// A contact needs a distance from the axis that lies strictly between these two.
    float leastDistance = 0.0f;
    float reach = 0.0f;
};

/// Appends a contact for each end of the axis that is within reach of the polyhedron and, unless both are, one for
/// each of its edges that is within reach of the axis. `frame` places the polyhedron, which must not be empty.
void findPolyhedronCapsuleContacts(RBConvexPolyhedronGeometry const& polyhedron, Frame const& frame,
                                   CapsuleProbe const& capsule, Array<PolyhedronCapsuleContact>& contacts);

} // namespace tvk
