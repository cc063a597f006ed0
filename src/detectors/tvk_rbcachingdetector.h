#pragma once

#include "detectors/tvk_rbcollisiondetector.h"
#include "detectors/tvk_rbcontactmanager.h"

#include <cfloat>

namespace tvk {

/// The base for pair tests that find the closest points of two shapes. It gathers those points into a lasting
/// manifold, and tells when the bodies cannot have closed the gap that was last measured.
///
/// A subclass's step calls `onInteract` of this class, then runs its test (always, or only if `isClose`), then calls
/// `finish`.
class TVK_API RBCachingDetector : public RBCollisionDetector {
    TVK_ITEM(RBCachingDetector, RBCollisionDetector, 2072)

public:
    bool hasContact() const override { return contactReported; }
    void collectConstraints(Array<RBConstraint*>* rows) override { contactManager.collectConstraints(rows); }
    void setVelocityTest(bool enable) override { contactManager.setVelocityScaling(enable ? 1.0f : 0.0f); }

protected:
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override { contactManager.clear(); }
    void onDeactivate() override;

    /// False while the shapes are certain to be apart.
    bool isClose() const { return accumulatedMovement > lastSeparation; }
    /// Notes the gap between a world point of each shape, and makes a contact of them if it may close in this step.
    void reportClosestPoint(Point const& point1, Point const& point2, Direction const& normal);
    /// Notes that the shapes overlap.
    void reportPenetration() { lastSeparation = 0; }
    /// Hands the manifold's rows to the module.
    void finish();

    RBContactManager* getContactManager() { return &contactManager; }
    RBContactManager const* getContactManager() const { return &contactManager; }

    /// The collision margin plus the most that the running detector's shapes can close in this step.
    static float s_maximumMovement;

private:
    static constexpr float unknownSeparation = -1;

    void forgetSeparation();

    float lastSeparation = unknownSeparation;
    /// The sum of `s_maximumMovement` over the steps since `lastSeparation` was measured.
    float accumulatedMovement = FLT_MAX;
    RBContactManager contactManager;
    bool contactReported = false;
    unsigned int placementVersion = 0;
};

} // namespace tvk
