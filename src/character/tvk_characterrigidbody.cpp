/*
 * Routes the solver's constraint event to the character through its root bone's body, so one event
 * leads to one pass over the contacts rather than one per bone.
 */
#include "character/tvk_characterrigidbody.h"

#include "character/tvk_bone.h"
#include "character/tvk_character.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"

namespace tvk {

void CharacterRigidBody::onInsert()
{
    RigidBody::onInsert();
    if (bone && bone->getCharacter() && bone->getCharacter()->getRootBone() == bone)
        setConstraintEventHandler(this);
}

void CharacterRigidBody::handleEvent(Event* event)
{
    if (event->hasCapability(RBSolveConstraintsEvent::classID()) && bone && bone->getCharacter())
        bone->getCharacter()->postProcessContacts();
}

} // namespace tvk
