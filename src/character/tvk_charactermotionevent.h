#pragma once

#include "core/tvk_event.h"

namespace tvk {

class Character;

/// A step has updated a character's bones. Delivered at the end of that step; the module owns and reuses the event.
class TVK_API CharacterMotionEvent : public Event {
    TVK_ITEM(CharacterMotionEvent, Event, 8018)

public:
    CharacterMotionEvent() : CharacterMotionEvent(nullptr) {}
    explicit CharacterMotionEvent(Character* moved) : Event(/*pooled*/ true), character(moved) {}

    Character* getCharacter() const { return character; }

    /// The event leaves the queue with its character, or with that character's module.
    bool dependsOn(Item const* item) const override;

protected:
    friend class CharacterModule;

    void setCharacter(Character* source) { character = source; }

private:
    Character* character = nullptr;
};

} // namespace tvk
