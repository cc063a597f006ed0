#pragma once

#include "core/tvk_event.h"

namespace tvk {

class RBJoint;

/// Tells that a joint has broken. It is handed over at the start of the next step, before any joint runs.
class TVK_API RBBrokenJointEvent : public Event {
    TVK_ITEM(RBBrokenJointEvent, Event, 2016)

public:
    RBBrokenJointEvent() = default;
    explicit RBBrokenJointEvent(RBJoint* broken) : source(broken) {}

    RBJoint* getSource() const { return source; }

private:
    RBJoint* source = nullptr;
};

} // namespace tvk
