#pragma once

#include "core/tvk_event.h"

namespace tvk {

class RigidBody;

/// A step has moved a dynamic body. Delivered at the end of that step; the module owns and reuses the event.
class TVK_API RBMotionEvent : public Event {
    TVK_ITEM(RBMotionEvent, Event, 2020)

public:
    RBMotionEvent() : RBMotionEvent(nullptr) {}
    explicit RBMotionEvent(RigidBody* body) : Event(/*pooled*/ true), source(body) {}

    RigidBody* getSource() const { return source; }

    /// The event leaves the queue with its body, or with that body's module.
    bool dependsOn(Item const* item) const override;

protected:
    friend class RigidBodyModule;

    void setSource(RigidBody* body) { source = body; }

private:
    RigidBody* source = nullptr;
};

} // namespace tvk
