#pragma once

#include "foundation/tvk_array.h"
#include "shapes/tvk_ownedblock.h"
#include "vehicle/tvk_vaxle.h"
#include "vehicle/tvk_vrow.h"

namespace tvk {

/// Turns axle 2 at the current gear's ratio times the speed of axle 1, through a clutch of limited torque. A ratio of
/// 0 is neutral, and a negative one reverse. A missing axle counts as held still.
class TVK_API VGearbox : public VComponent {
    TVK_COMPONENT(VGearbox, VComponent, 5023)

public:
    /// Every gear starts as a neutral one.
    explicit VGearbox(unsigned int gearCount);
    /// These two copy the ratios.
    VGearbox(unsigned int gearCount, float const* gearRatios);
    explicit VGearbox(Array<float> const& gearRatios);

    unsigned int getNumberOfGears() const { return ratios.getCardinality(); }
    unsigned int getGear() const { return gear; }
    /// These three are false, and change nothing, when there is no such gear.
    bool setGear(unsigned int index);
    bool shiftUp() { return setGear(gear + 1); }
    bool shiftDown() { return setGear(gear - 1); }

    /// 0 for a gear that does not exist.
    float getRatio(unsigned int index) const { return index < getNumberOfGears() ? ratios[index] : 0.0f; }
    float getRatio() const { return getRatio(gear); }
    bool setRatio(unsigned int index, float ratio);

    /// The share, in [0, 1], of the maximum torque that the clutch holds. It starts at 0, transmitting nothing.
    float getClutch() const { return clutch; }
    void setClutch(float share);
    /// Measured at axle 1.
    float getMaximumClutchTorque() const { return maximumClutchTorque; }
    void setMaximumClutchTorque(float torque) { maximumClutchTorque = torque; }

    /// An axle that is removed from the gearbox's vehicle is forgotten.
    VAxle* getAxle1() const { return axle1; }
    void setAxle1(VAxle* input) { axle1 = input; }
    VAxle* getAxle2() const { return axle2; }
    void setAxle2(VAxle* output) { axle2 = output; }

    /// The angular impulse on axle 1 in the last step.
    float getMagnitude() const { return row.getMagnitude(); }

protected:
    VGearbox() = default;

    void beforeSolve(float dt) override;
    void onSolve(float dt) override;
    bool isSolved() const override { return row.isSolved(); }
    void onComponentRemoved(VComponent* other) override;

private:
    friend class VehicleModule;

    /// A block that is copied with its gearbox.
    class TVK_API RatioTable : public OwnedBlock<float> {
    public:
        RatioTable() = default;
        /// With null, all zero.
        RatioTable(unsigned int length, float const* values);
        RatioTable(RatioTable const& other) : RatioTable(other.getCardinality(), other.begin()) {}
        RatioTable& operator=(RatioTable const& other)
        {
            OwnedBlock::operator=(RatioTable(other));
            return *this;
        }
    };

    bool isInNeutral() const;
    void transmit(float impulse);

    RatioTable ratios;
    unsigned int gear = 0;
    float clutch = 0;
    float maximumClutchTorque = 1e9f;
    VAxle* axle1 = nullptr;
    VAxle* axle2 = nullptr;
    VRow row;
};

} // namespace tvk
