#pragma once

#include "core/tvk_elementinteraction.h"

namespace tvk {

class Sensor;

/// A sensor's element (element 1) and a rigid-body element near it (element 2). The pair remembers whether the two
/// overlap, and tells the sensor's handler when that changes.
class TVK_API SensorInteraction : public ElementInteraction {
    TVK_ITEM_WITHOUT_FACTORY(SensorInteraction, ElementInteraction, 9011)

public:
    Sensor* getSensor() const;

    /// Tests again if the pair is dirty, and sends no event.
    bool isOverlapping();
    void setDirty() { dirty = true; }
    /// Tests at once and sends the event, if any. The pair may be gone afterwards.
    void forceUpdate();

protected:
    void onInsert() override;
    void onInteract(float dt) override;
    void onRemove() override;

    virtual bool computeOverlap() = 0;

    /// Tests again if the pair is dirty, and sends the event for a change. The pair may be gone afterwards.
    void performInteraction();

private:
    template <class EventClass>
    void send() const;

    bool overlapping = false;
    bool dirty = true;
};

} // namespace tvk
