#pragma once

#include "core/tvk_item.h"

namespace tvk {

/// A report to the host. It is valid until the handler returns.
class TVK_API Event : public Item {
    TVK_ITEM(Event, Item, 1015)

public:
    Event() = default;
    /// A pooled event stays its producer's; any other is deleted by the engine it is queued on.
    explicit Event(bool fromPool) : pooled(fromPool) {}

    bool isEventPooled() const { return pooled; }

    /// True when the event must not be delivered once `source` has left; see `Engine::withdrawEvents`.
    virtual bool dependsOn(Item const* /*source*/) const { return false; }

private:
    bool pooled = false;
};

/// The host's receiver of events. It must stay alive while it is installed anywhere or has events queued.
class TVK_API EventHandler {
public:
    virtual ~EventHandler() = default;

    virtual void handleEvent(Event* event) = 0;
};

/// An event that waits for delivery, with its receiver.
class TVK_API EventQueueItem {
    TVK_ALLOCATED(EventQueueItem)

public:
    EventQueueItem() = default;
    EventQueueItem(EventHandler* handler, Event* event);

    Event* getEvent() const { return event; }

    /// Hands the event to the handler, then deletes it unless it is pooled.
    void dispatch() const;
    /// Deletes the event undelivered, unless it is pooled.
    void discard() const;

private:
    EventHandler* handler = nullptr;
    Event* event = nullptr;
    /// Read in advance, since a pooled event may be gone with its pool by the time this is needed.
    bool ownsEvent = false;
};

} // namespace tvk
