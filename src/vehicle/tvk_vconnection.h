#pragma once

#include "vehicle/tvk_vaxle.h"
#include "vehicle/tvk_vrow.h"

namespace tvk {

/// A rigid shaft: keeps two axles turning together. It does nothing while one is missing.
class TVK_API VConnection : public VComponent {
    TVK_COMPONENT(VConnection, VComponent, 5025)

public:
    VConnection() = default;

    /// An axle that is removed from the connection's vehicle is forgotten.
    VAxle* getAxle1() const { return axle1; }
    void setAxle1(VAxle* axle) { axle1 = axle; }
    VAxle* getAxle2() const { return axle2; }
    void setAxle2(VAxle* axle) { axle2 = axle; }

    /// The angular impulse on axle 1 in the last step.
    float getMagnitude() const { return row.getMagnitude(); }

protected:
    void beforeSolve(float dt) override;
    void onSolve(float dt) override;
    bool isSolved() const override { return row.isSolved() || !isComplete(); }
    void onComponentRemoved(VComponent* other) override;

private:
    bool isComplete() const { return axle1 && axle2; }
    void transmit(float impulse);

    VAxle* axle1 = nullptr;
    VAxle* axle2 = nullptr;
    VRow row;
};

} // namespace tvk
