#pragma once

#include "core/tvk_event.h"

namespace tvk {

/// What a host's tag reader sends to the module's user-data handler to tell the game about an item it has made.
/// It owns neither the item nor the text.
class TVK_API UserDataEvent : public Event {
    TVK_ITEM(UserDataEvent, Event, 6001)

public:
    UserDataEvent() = default;
    UserDataEvent(Item* made, char const* madeUserData) : item(made), text(madeUserData) {}

    Item* getItem() const { return item; }
    char const* getUserData() const { return text; }

private:
    Item* item = nullptr;
    char const* text = nullptr;
};

} // namespace tvk
