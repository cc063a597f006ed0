/// A world to put figures in.
#pragma once

#include "character/tvk_character.h"
#include "character/tvk_characterelement.h"
#include "character/tvk_charactermodule.h"
#include "character/tvk_characterrigidbody.h"
#include "support/humanoid.h"
#include "support/world.h"

namespace test {

/// The character's first element.
inline tvk::CharacterElement* getCapsules(tvk::Character const* character)
{
    return tvk::asCharacterElement(character->getElements()->getHead());
}

/// Lets a world's gravity pull the bodies of all bones. Those come and go, so they cannot have an action each.
class CharacterGravity : public tvk::Module {
public:
    explicit CharacterGravity(World const& world) : world(world) {}

protected:
    void beforeInteract(float dt) override;

private:
    World const& world;
};

/// A world with a character module, in which gravity pulls the bodies of all bones. `preventSleep` does not reach
/// them; a negative deactivation threshold in `module` does.
class CharacterWorld : public World {
public:
    CharacterWorld() : characters(add<tvk::CharacterModule>()) { add<CharacterGravity>(*this); }

    /// Inserts the character and synchronizes it, so that its joints act from the first step.
    tvk::Character* insertCharacter(tvk::Character* character);
    tvk::Character* addHumanoid(tvk::Point const& feet = {}) { return insertCharacter(makeHumanoid(feet)); }

    tvk::CharacterModule* characters = nullptr;
};

} // namespace test
