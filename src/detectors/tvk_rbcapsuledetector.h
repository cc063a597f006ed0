#pragma once

#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"

namespace tvk {

/// Two capsules: one contact where they cross, or one at each end of the stretch along which they lie side by side.
/// Core segments that meet give no normal, and no contact.
class TVK_API RBCapsuleDetector : public RBMultipleContactCollisionDetector {
    TVK_ITEM(RBCapsuleDetector, RBMultipleContactCollisionDetector, 2052)

public:
    RBCapsuleDetector() = default;

protected:
    void onInteract(float dt) override;

private:
    /// Which points of the core segments are compared; the contact's hash code.
    enum Feature : int { CROSSING = 1, START_OF_1, END_OF_1, START_OF_2, END_OF_2 };

    void testCorePoints(Feature feature, Point const& onCore1, Point const& onCore2, float dt);
};

} // namespace tvk
