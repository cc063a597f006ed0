#pragma once

#include "core/tvk_elementinteraction.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

class LineSegment;
class RBContactManager;

/// The narrow phase of one pair of shapes: in each step it finds their contacts and hands the module a row for each.
///
/// A row's normal points from element 1 towards element 2. Shapes are in contact before they touch, from a separation
/// of the collision margin plus the distance they close in the step. A row's error is the separation less half the
/// margin, so shapes come to rest that far apart and stay in contact there. Detectors share static scratch data: only
/// one engine may step at a time.
class TVK_API RBCollisionDetector : public ElementInteraction {
    TVK_ITEM(RBCollisionDetector, ElementInteraction, 2006)

public:
    RBCollisionDetector() = default;

    RBElement* getRBElement1() const { return static_cast<RBElement*>(getElement1()); }
    RBElement* getRBElement2() const { return static_cast<RBElement*>(getElement2()); }
    RigidBody* getRigidBody1() const { return static_cast<RigidBody*>(ElementInteraction::getEntity1()); }
    RigidBody* getRigidBody2() const { return static_cast<RigidBody*>(ElementInteraction::getEntity2()); }

    using ElementInteraction::hasContact;

    /// Appends the rows of the detector's last step.
    virtual void collectConstraints(Array<RBConstraint*>* /*rows*/) {}
    /// Whether a detector that keeps its contacts in an `RBContactManager` widens their reach by the approach speed.
    /// Every new pair starts with the test on.
    virtual void setVelocityTest(bool /*enable*/) {}

protected:
    void onInsert() override;
    bool usesModule(Module const* module) const override { return module == rigidBodyModule; }

    /// Exchanges the elements unless element 1 is of the given type.
    void putFirst(ElementType type)
    {
        if (getElement1()->getElementId() != type)
            swapElements();
    }

    template <class Geometry>
    Geometry* getGeometry1() const
    {
        return static_cast<Geometry*>(getRBElement1()->getGeometry());
    }

    template <class Geometry>
    Geometry* getGeometry2() const
    {
        return static_cast<Geometry*>(getRBElement2()->getGeometry());
    }

    float getCollisionEpsilon() const { return rigidBodyModule->getCollisionEpsilon(); }

    /// How fast the bodies' origins close along a world normal; negative when they part.
    float getClosingSpeed(Vector const& normal) const
    {
        return normal.dot(getRigidBody1()->getVelocity() - getRigidBody2()->getVelocity());
    }

    /// The distance that they close in the step, or 0.
    float getApproach(Vector const& normal, float dt) const { return max(0.0f, getClosingSpeed(normal) * dt); }

    /// Changes when the host puts either shape elsewhere. Versions only rise, so their sum will do.
    unsigned int getPlacementVersion() const;

    /// Whether either shape has been changed or replaced since the last call. Contacts that are pinned to the bodies
    /// then mark a surface that is no longer there.
    bool noticeChangedShapes();

    /// Gives the manager's rows this pair's elements, and hands them to the module.
    void submitContacts(RBContactManager const& contacts);
    /// Slides the touching rows across their normals until they lie under a round shape's core, which is given in world
    /// coordinates (`RBContactManager::lineUp`).
    void lineUpContacts(RBContactManager const& contacts, LineSegment const& core) const;

    /// Whether a pair that falls asleep gives up its rows.
    bool flushesOnDeactivation() const { return !rigidBodyModule || rigidBodyModule->getDeactivationFlushing(); }

    /// Null until `onInsert`.
    RigidBodyModule* rigidBodyModule = nullptr;

private:
    /// The shape of each element as the rows were made for it, and its version. A detector lives as long as its pair
    /// of elements, so the pointers come before the versions: a pair of pointer and version would leave padding twice.
    struct ShapeStamps {
        /// True when the stamp of shape `which`, 0 or 1, was out of date.
        bool refresh(int which, RBGeometry const* current);

        /// Only compared: they may be gone.
        RBGeometry const* shapes[2] = {};
        unsigned int versions[2] = {};
    };

    ShapeStamps shapeStamps;
};

} // namespace tvk
