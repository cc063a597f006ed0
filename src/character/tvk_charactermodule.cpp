/*
 * Connects characters to the engine: it registers their collision pairs, runs their internal
 * collisions before the interactions and updates their bones after the bodies have moved.
 * Characters hold links to the modules, which are looked up again whenever this module or a
 * rigid-body module comes or goes. Motion events circulate between a pool and a list of those in
 * use, and return to the pool at the end of the step. Ray queries search the engine's items
 * directly.
 */
#include "character/tvk_charactermodule.h"

#include "character/tvk_character.h"
#include "character/tvk_characterelement.h"
#include "character/tvk_characterinteraction.h"
#include "character/tvk_characterjointball.h"
#include "character/tvk_characterjointhinge.h"
#include "character/tvk_characterrbconvexpolyhedrondetector.h"
#include "character/tvk_characterrbcustomtrianglemeshdetector.h"
#include "character/tvk_characterrbprimitivedetectors.h"
#include "character/tvk_characterrigidbody.h"
#include "core/tvk_engine.h"

namespace tvk {
namespace {

constexpr int initialMotionEventCount = 4;

// The character comes first in each pair, while a detector derived from
// CharacterRBCollisionDetector wants it second and swaps the elements when it is inserted.
constexpr InteractionPair pairs[] = {
    InteractionPair::of<CharacterInteraction>(CHARACTER_ELEMENT, CHARACTER_ELEMENT),
    InteractionPair::of<CharacterRBSphereDetector>(CHARACTER_ELEMENT, SPHERE_ELEMENT),
    InteractionPair::of<CharacterRBCapsuleDetector>(CHARACTER_ELEMENT, CAPSULE_ELEMENT),
    InteractionPair::of<CharacterRBBoxDetector>(CHARACTER_ELEMENT, BOX_ELEMENT),
    InteractionPair::of<CharacterRBConvexPolyhedronDetector>(CHARACTER_ELEMENT, CONVEX_POLYHEDRON_ELEMENT),
    InteractionPair::of<CharacterRBCustomTriangleMeshDetector>(CHARACTER_ELEMENT, HEIGHT_FIELD_ELEMENT),
    InteractionPair::of<CharacterRBCustomTriangleMeshDetector>(CHARACTER_ELEMENT, CUSTOM_TRIANGLE_MESH_ELEMENT),
    InteractionPair::of<CharacterRBCustomTriangleMeshDetector>(CHARACTER_ELEMENT, TRIANGLE_MESH_ELEMENT),
};

Character* asCharacter(Item* item)
{
    // The cast itself checks nothing, so the capability has to be tested first.
    return item->hasCapability(Character::classID()) ? static_cast<Character*>(item) : nullptr;
}

} // namespace

CharacterModule::CharacterModule()
{
    for (int made = 0; made < initialMotionEventCount; ++made)
        motionEventPool.release(new CharacterMotionEvent);
}

CharacterModule::~CharacterModule()
{
    // Events in use are held here as plain pointers, so they go back to the pool before the
    // members are destroyed.
    recycleMotionEvents();
}

Item* CharacterModule::createInstanceOf(unsigned int classId)
{
    // CharacterJoint is not listed because it is abstract; its two concrete kinds are.
    return createOneOf<Character, CharacterElement, Bone, CharacterJointBall, CharacterJointHinge, CharacterRigidBody>(
        classId);
}

void CharacterModule::onInsert()
{
    registerPairs(pairs);
    relinkCharacters();
}

void CharacterModule::onRemove()
{
    unregisterPairs(pairs);
    // The order matters. Queued events have to be withdrawn before the pool takes them back for
    // reuse, and before the characters are relinked, because an event recognises this module
    // through its character's link.
    getEngine()->withdrawEvents(this);
    recycleMotionEvents();
    relinkCharacters();
}

void CharacterModule::onItemInserted(Item* item)
{
    if (item->hasCapability(RigidBodyModule::classID()))
        relinkCharacters();
}

void CharacterModule::onItemRemoved(Item* item)
{
    if (item->hasCapability(RigidBodyModule::classID()))
        relinkCharacters();
}

/// Characters may come before the modules, and may outlast them.
void CharacterModule::relinkCharacters()
{
    for (Item* item : *getEngine()->getItems()) {
        if (Character* const character = asCharacter(item))
            character->findModules();
    }
}

void CharacterModule::beforeInteract(float /*dt*/)
{
    // Characters that are asleep are passed over here, unlike in relinkCharacters, which goes
    // through the engine's items.
    for (Entity* entity : *getEngine()->getActiveEntities()) {
        if (Character* const character = asCharacter(entity); character && character->hasInternalCollisions())
            character->resolveInternalCollisions();
    }
}

void CharacterModule::afterUpdate(float dt)
{
    RemovalWatch const watch(getEngine(), this);
    for (SetWalk walk(*getEngine()->getActiveEntities()); Entity* const entity = walk.next();) {
        if (Character* const character = asCharacter(entity))
            character->update(dt);
        // An update can end with this module removed from the engine. The watch is asked after
        // each entity, so that the walk stops before it uses the engine again.
        if (watch.isRemoved())
            return;
    }
}

CharacterMotionEvent* CharacterModule::getMotionEvent(Character* character)
{
    CharacterMotionEvent* const event = motionEventPool.acquire();
    event->setCharacter(character);
    // The list is what brings the event back to the pool, so the caller must neither delete it nor
    // keep it beyond the step.
    usedMotionEvents.insert(event);
    return event;
}

void CharacterModule::endSimulationStep(float /*dt*/)
{
    recycleMotionEvents();
}

void CharacterModule::recycleMotionEvents()
{
    for (CharacterMotionEvent* event : usedMotionEvents)
        motionEventPool.release(event);
    // Without this the next call would release the same events a second time.
    usedMotionEvents.clear();
}

bool CharacterModule::raycast(Point const& origin, Direction const& direction, CharacterGeometry** geometry,
                              Point* point, Direction* normal) const
{
    if (!getEngine())
        return false;

    // The first pass compares distances alone, and the outputs are filled by a second query of the
    // winning element, so a farther hit never reaches them. Hits at 5, 3 and 4 leave 3 as the
    // least; at equal distances the element found first stays.
    CharacterElement const* nearest = nullptr;
    float leastDistance = FLT_MAX;
    for (Item* item : *getEngine()->getItems()) {
        Character const* const character = asCharacter(item);
        if (!character)
            continue;
        for (Element* element : *character->getElements()) {
            CharacterElement const* const capsules = asCharacterElement(element);
            float distance = 0;
            if (capsules && capsules->raycast(origin, direction, nullptr, &distance) && distance < leastDistance) {
                nearest = capsules;
                leastDistance = distance;
            }
        }
    }
    return nearest && nearest->raycast(origin, direction, geometry, nullptr, point, normal);
}

} // namespace tvk
