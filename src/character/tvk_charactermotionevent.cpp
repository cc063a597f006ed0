/*
 * Ties an event to its character and that character's current module; without a character it
 * depends on nothing.
 */
#include "character/tvk_charactermotionevent.h"

#include "character/tvk_character.h"
#include "character/tvk_charactermodule.h"

namespace tvk {

bool CharacterMotionEvent::dependsOn(Item const* item) const
{
    return character && (item == character || item == character->characterModule);
}

} // namespace tvk
