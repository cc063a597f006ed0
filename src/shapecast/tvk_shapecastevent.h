#pragma once

#include "core/tvk_event.h"
#include "shapecast/tvk_shapecast.h"

namespace tvk {

/// A cast hit something in this step; the results are the cast's to ask.
class TVK_API ShapeCastEvent : public Event {
    TVK_ITEM(ShapeCastEvent, Event, 11003)

public:
    ShapeCastEvent() = default;
    explicit ShapeCastEvent(ShapeCast* cast) : source(cast) {}

    ShapeCast* getSource() const { return source; }

    /// The event is withdrawn with the cast, and with either element of the contact that it announces.
    bool dependsOn(Item const* item) const override
    {
        return source && (item == source || item == source->getLocalElement() || item == source->getRemoteElement());
    }

private:
    ShapeCast* source = nullptr;
};

} // namespace tvk
