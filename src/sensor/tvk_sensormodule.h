#pragma once

#include "core/tvk_module.h"

namespace tvk {

/// Lets the sensors of an engine see its rigid bodies.
class TVK_API SensorModule : public Module {
    TVK_ITEM(SensorModule, Module, 9018)

public:
    /// The three sensors, each without an element, and the three elements.
    Item* createInstanceOf(unsigned int classId) override;

protected:
    void onInsert() override;
    void onRemove() override;
};

} // namespace tvk
