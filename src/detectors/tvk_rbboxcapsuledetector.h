#pragma once

#include "detectors/tvk_rbcachingdetector.h"

namespace tvk {

/// A box, which is element 1, and a capsule. Each step finds one closest point, and a capsule that lies on a face
/// gathers two. A core segment that runs through the box with both ends outside gives no contact.
class TVK_API RBBoxCapsuleDetector : public RBCachingDetector {
    TVK_ITEM(RBBoxCapsuleDetector, RBCachingDetector, 2066)

protected:
    void onInteract(float dt) override;
    void onInsert() override;

private:
    void testCore(Frame const& boxFrame, Point const& centre, Vector const& extent, float dt);
};

} // namespace tvk
