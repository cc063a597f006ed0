#pragma once

#include "core/tvk_module.h"

namespace tvk {

class VComponent;

/// Lets wheels find the ground, and solves the drive train of every active `Vehicle`. It works beside a
/// `RigidBodyModule`; insert it before the first step that a vehicle takes part in.
class TVK_API VehicleModule : public Module {
    TVK_ITEM(VehicleModule, Module, 5000)

public:
    VehicleModule() = default;

    /// Makes the two wheel materials.
    Item* createInstanceOf(unsigned int classId) override;
    /// A new wheel, axle, motor, gearbox (without gears) or differential, owned by the caller; null for any other ID.
    static VComponent* createComponent(unsigned int classId);

protected:
    void onInsert() override;
    void onRemove() override;
    void beforeInteract(float dt) override;
};

} // namespace tvk
