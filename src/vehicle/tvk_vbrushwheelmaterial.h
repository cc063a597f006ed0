#pragma once

#include "vehicle/tvk_vwheelmaterial.h"

namespace tvk {

/// A tyre whose tread bends like the bristles of a brush: its grip grows with the slip, peaks, and settles at the
/// dynamic friction once the whole contact patch slides.
class TVK_API VBrushWheelMaterial : public VWheelMaterial {
    TVK_ITEM(VBrushWheelMaterial, VWheelMaterial, 5007)

public:
    VBrushWheelMaterial() = default;
    VBrushWheelMaterial(float staticFriction, float dynamicFriction, float restitution, float rollingResistance,
                        float lateral, float longitudinal)
        : VWheelMaterial(staticFriction, dynamicFriction, restitution, rollingResistance), lateralStiffness(lateral),
          longitudinalStiffness(longitudinal)
    {}

    /// At small slips a friction coefficient is half the stiffness times the slip ratio.
    float getLateralStiffness() const { return lateralStiffness; }
    void setLateralStiffness(float stiffness) { lateralStiffness = stiffness; }
    float getLongitudinalStiffness() const { return longitudinalStiffness; }
    void setLongitudinalStiffness(float stiffness) { longitudinalStiffness = stiffness; }

    void computeFrictionCoeficients(VWheelRBInteraction const* interaction, float lateralVelocity,
                                    float longitudinalVelocity, float wheelSpeed, float& lateral,
                                    float& longitudinal) override;

private:
    float lateralStiffness = 100;
    float longitudinalStiffness = 10;
};

} // namespace tvk
