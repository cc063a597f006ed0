#pragma once

#include "vehicle/tvk_vaxle.h"
#include "vehicle/tvk_vrow.h"

namespace tvk {

/// Splits one axle onto two. The in axle turns at the sum of the out axles' speeds, not at their mean, and the out
/// axles together receive the torque that it gives up. Any of the three may be missing.
class TVK_API VDifferential : public VComponent {
    TVK_COMPONENT(VDifferential, VComponent, 5024)

public:
    VDifferential() = default;
    /// Unlike the setters, this takes the values unclamped.
    VDifferential(float torqueShare, float lockShare) : ratio(torqueShare), lock(lockShare) {}

    /// Out axle 1's share of the torque, in [0, 1].
    float getRatio() const { return ratio; }
    void setRatio(float share);
    /// The share, in [0, 1], of the out axles' difference in speed that each pass of the solve removes.
    float getLock() const { return lock; }
    void setLock(float share);

    /// An axle that is removed from the differential's vehicle is forgotten.
    VAxle* getInAxle() const { return inAxle; }
    void setInAxle(VAxle* axle) { inAxle = axle; }
    VAxle* getOutAxle1() const { return outAxle1; }
    void setOutAxle1(VAxle* axle) { outAxle1 = axle; }
    VAxle* getOutAxle2() const { return outAxle2; }
    void setOutAxle2(VAxle* axle) { outAxle2 = axle; }

    /// Half the angular impulse on the in axle in the last step.
    float getDifferentialMagnitude() const { return differentialRow.getMagnitude(); }
    /// The angular impulse that the lock moved from out axle 2 to out axle 1 in the last step.
    float getLockMagnitude() const { return lockRow.getMagnitude(); }

protected:
    void beforeSolve(float dt) override;
    void onSolve(float dt) override;
    bool isSolved() const override { return differentialRow.isSolved() && lockRow.isSolved(); }
    void onComponentRemoved(VComponent* other) override;

private:
    bool hasBothOutputs() const { return outAxle1 && outAxle2; }
    bool isLocking() const { return lock > 0 && hasBothOutputs(); }
    void transmit(float impulse);
    void transmitAcross(float impulse);

    VAxle* inAxle = nullptr;
    VAxle* outAxle1 = nullptr;
    VAxle* outAxle2 = nullptr;
    float ratio = 0.5f;
    float lock = 0;
    VRow differentialRow;
    VRow lockRow;
};

} // namespace tvk
