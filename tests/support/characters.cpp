/*
 * Pulls on the character bodies that are active and dynamic at each call, looked up afresh, and
 * inserts a character before synchronizing it with zero time.
 */
#include "support/characters.h"

using namespace tvk;

namespace test {

void CharacterGravity::beforeInteract(float /*dt*/)
{
    for (RigidBody* body : world.module->getActiveRigidBodies()) {
        if (body->hasCapability(CharacterRigidBody::classID()) && body->isDynamic())
            body->addAcceleration(world.getGravity(), false);
    }
}

Character* CharacterWorld::insertCharacter(Character* character)
{
    engine.insert(character);
    character->synchronize(0);
    return character;
}

} // namespace test
