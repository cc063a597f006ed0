/// The exact overlap test of each kind of sensor against each kind of shape.
#pragma once

#include "sensor/tvk_sensorinteraction.h"

namespace tvk {

/// Serves every convex shape, through its closest point.
class TVK_API SphereSensorRBInteraction : public SensorInteraction {
    TVK_ITEM(SphereSensorRBInteraction, SensorInteraction, 9012)

protected:
    bool computeOverlap() override;
};

class TVK_API BoxSensorRBSphereInteraction : public SensorInteraction {
    TVK_ITEM(BoxSensorRBSphereInteraction, SensorInteraction, 9013)

protected:
    bool computeOverlap() override;
};

class TVK_API BoxSensorRBBoxInteraction : public SensorInteraction {
    TVK_ITEM(BoxSensorRBBoxInteraction, SensorInteraction, 9014)

protected:
    bool computeOverlap() override;
};

class TVK_API BoxSensorRBCapsuleInteraction : public SensorInteraction {
    TVK_ITEM(BoxSensorRBCapsuleInteraction, SensorInteraction, 9015)

protected:
    bool computeOverlap() override;
};

class TVK_API BoxSensorRBConvexPolyhedronInteraction : public SensorInteraction {
    TVK_ITEM(BoxSensorRBConvexPolyhedronInteraction, SensorInteraction, 9016)

protected:
    bool computeOverlap() override;
};

/// Serves every convex shape, through its line intersection.
class TVK_API LineSensorRBInteraction : public SensorInteraction {
    TVK_ITEM(LineSensorRBInteraction, SensorInteraction, 9017)

protected:
    bool computeOverlap() override;
};

} // namespace tvk
