/// A sphere against a sphere, a capsule or a box.
#pragma once

#include "detectors/tvk_rbsinglecontactcollisiondetector.h"

namespace tvk {

/// Two spheres. Coincident centres give no normal, and no contact.
class TVK_API RBSphereSphereDetector : public RBSingleContactCollisionDetector {
    TVK_ITEM(RBSphereSphereDetector, RBSingleContactCollisionDetector, 2038)

protected:
    void onInteract(float dt) override;
};

/// A sphere, which is element 1, and a capsule. A centre exactly on the capsule's surface gives no contact.
class TVK_API RBCapsuleSphereDetector : public RBSingleContactCollisionDetector {
    TVK_ITEM(RBCapsuleSphereDetector, RBSingleContactCollisionDetector, 2053)

protected:
    void onInteract(float dt) override;
    void onInsert() override;
};

/// A box, which is element 1, and a sphere. A centre exactly on the box's surface gives no contact.
class TVK_API RBBoxSphereDetector : public RBSingleContactCollisionDetector {
    TVK_ITEM(RBBoxSphereDetector, RBSingleContactCollisionDetector, 2065)

protected:
    void onInteract(float dt) override;
    void onInsert() override;
};

} // namespace tvk
