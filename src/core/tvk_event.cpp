#include "core/tvk_event.h"

namespace tvk {

EventQueueItem::EventQueueItem(EventHandler* handler, Event* event)
    : handler(handler), event(event), ownsEvent(event && !event->isEventPooled())
{}

void EventQueueItem::dispatch() const
{
    // The handler may queue further events, and so move this entry.
    EventQueueItem const entry = *this;
    entry.handler->handleEvent(entry.event);
    entry.discard();
}

void EventQueueItem::discard() const
{
    if (ownsEvent)
        delete event;
}

} // namespace tvk
