#pragma once

#include "core/tvk_event.h"

namespace tvk {

class Interaction;

/// What the four events in the life of an interaction share. They are never withdrawn.
class TVK_API InteractionEvent : public Event {
public:
    /// By the time of delivery a pair may have been retired, and then has no entities. A joint that the host deleted,
    /// or a pair whose prototype was unregistered, is good only as an identity.
    Interaction* getSource() const { return source; }

protected:
    explicit InteractionEvent(Interaction* interaction) : source(interaction) {}

private:
    Interaction* source = nullptr;
};

class TVK_API InteractionActivatedEvent : public InteractionEvent {
    TVK_ITEM(InteractionActivatedEvent, Event, 1020)

public:
    explicit InteractionActivatedEvent(Interaction* interaction = nullptr) : InteractionEvent(interaction) {}
};

class TVK_API InteractionDeactivatedEvent : public InteractionEvent {
    TVK_ITEM(InteractionDeactivatedEvent, Event, 1021)

public:
    explicit InteractionDeactivatedEvent(Interaction* interaction = nullptr) : InteractionEvent(interaction) {}
};

class TVK_API InteractionCreatedEvent : public InteractionEvent {
    TVK_ITEM(InteractionCreatedEvent, Event, 1022)

public:
    explicit InteractionCreatedEvent(Interaction* interaction = nullptr) : InteractionEvent(interaction) {}
};

class TVK_API InteractionDestroyedEvent : public InteractionEvent {
    TVK_ITEM(InteractionDestroyedEvent, Event, 1023)

public:
    explicit InteractionDestroyedEvent(Interaction* interaction = nullptr) : InteractionEvent(interaction) {}
};

} // namespace tvk
