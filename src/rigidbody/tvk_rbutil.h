#pragma once

#include "foundation/tvk_set.h"

namespace tvk {

class RBElement;
class RBGeometry;
class RigidBody;

/// Aids for building bodies. None may be called during a step of the engine that holds the body.
class TVK_API RBUtil {
public:
    /// Gives the body the tensor of a solid box of its mass that spans all its shapes, taken as centred on the body's
    /// origin. It is an estimate, even for a sphere. Custom meshes do not count.
    static void computeInertiaTensor(RigidBody* body);

    /// Scales a shape about its origin; custom meshes and meshes over the host's buffers stay as they are. A shape
    /// that is in `scaled` is skipped, and any other is added to it, so that a shared shape is scaled once. Bodies
    /// that carry the shape need their bounds refitted, which the other two forms see to. None wakes a body.
    static void scale(RBGeometry* geometry, float factor, Set<RBGeometry*>* scaled = nullptr);
    /// Scales the element's shape and its offset from the body's origin.
    static void scale(RBElement* element, float factor, Set<RBGeometry*>* scaled = nullptr);
    /// Scales every element. The body's frame, mass and inertia stay.
    static void scale(RigidBody* body, float factor, Set<RBGeometry*>* scaled = nullptr);
};

} // namespace tvk
