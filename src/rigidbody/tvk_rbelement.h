#pragma once

#include "core/tvk_element.h"
#include "math/tvk_frame.h"
#include "rigidbody/tvk_rigidbody.h"

namespace tvk {

class RBGeometry;
class RBMaterial;

/// Places a shape and a material on a rigid body. The element owns neither, and needs both before it is simulated: it
/// stops the program, in every build, when it enters an engine without them, when either is taken from it while it is
/// in one, and when a constructor is given a null shape.
class TVK_API RBElement : public Element {
    TVK_ITEM_WITHOUT_FACTORY(RBElement, Element, 2003)

public:
    RBGeometry* getGeometry() const { return geometry; }
    /// The new shape is of the element's kind, or the program stops. Detectors may hold on to an old mesh until they
    /// next run, or their pair ends.
    void setGeometry(RBGeometry* newGeometry);
    RBMaterial* getMaterial() const { return material; }
    void setMaterial(RBMaterial* newMaterial);

    /// Null while the element is not attached.
    RigidBody* getRigidBody() const { return static_cast<RigidBody*>(getBoundedEntity()); }

    /// The shape's frame in the body's coordinates.
    Frame getLocalGeometryFrame() const { return localGeometryFrame; }
    void setLocalGeometryFrame(Frame const& frame);
    /// The shape's frame in world coordinates.
    Frame getGlobalGeometryFrame() const { return getRigidBody()->getFrame().transformToParent(localGeometryFrame); }

    /// The world box that the shape sweeps in the coming step, rotation aside, plus the collision margin.
    void computeBounds(AABB& bounds) override;
    /// The tight box of the shape when it is placed at `frame`, in the coordinates that `frame` is given in.
    virtual void computeBounds(AABB& bounds, Frame const& frame) = 0;

protected:
    /// Stops the program when a constructor, named by `call`, is given no shape.
    static RBGeometry* requireShape(RBGeometry* shape, char const* call);

    void onInsert() override;
    /// Whether `shape` is of the kind that this element places; any shape for a kind of element that the host makes.
    virtual bool canHold(RBGeometry const& /*shape*/) const { return true; }

    RBElement() = default;
    RBElement(RBGeometry* shape, RBMaterial* surface) : geometry(shape), material(surface) {}
    RBElement(RBGeometry* shape, RBMaterial* surface, Frame const& shapeFrame)
        : geometry(shape), material(surface), localGeometryFrame(shapeFrame)
    {}

private:
    RBGeometry* geometry = nullptr;
    RBMaterial* material = nullptr;
    Frame localGeometryFrame;
};

} // namespace tvk
