#pragma once

#include "rigidbody/tvk_rbmaterial.h"

namespace tvk {

class VWheelRBInteraction;

/// A tyre that grips with the static friction however it slides. Any number of wheels may share it; none owns it.
class TVK_API VWheelMaterial : public RBMaterial {
    TVK_ITEM(VWheelMaterial, RBMaterial, 5005)

public:
    VWheelMaterial() : RBMaterial(1.4f, 1.2f, 0.5f) {}
    VWheelMaterial(float staticFriction, float dynamicFriction, float restitution, float rollingResistance)
        : RBMaterial(staticFriction, dynamicFriction, restitution),
          rollingFriction(
              requireFinite(rollingResistance, "VWheelMaterial::VWheelMaterial: the rolling resistance is not finite"))
    {}

    /// The torque that resists rolling, per unit of load: a length. The ground's material has no say in it. Only its
    /// size counts, so a negative one resists as a positive one does.
    float getRollingFriction() const { return rollingFriction; }
    void setRollingFriction(float friction)
    {
        rollingFriction = requireFinite(friction, "VWheelMaterial::setRollingFriction: the friction is not finite");
    }

    /// The greatest tyre forces across and along the wheel, as multiples of its load. The two velocities are the
    /// ground's relative to the chassis, so a wheel that rolls freely has `wheelSpeed` = -`longitudinalVelocity`.
    virtual void computeFrictionCoeficients(VWheelRBInteraction const* interaction, float lateralVelocity,
                                            float longitudinalVelocity, float wheelSpeed, float& lateral,
                                            float& longitudinal);

private:
    /// Stops the program with `message`, which names the call and the argument, unless `value` is finite.
    static float requireFinite(float value, char const* message);

    float rollingFriction = 0.0001f;
};

} // namespace tvk
