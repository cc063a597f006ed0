/*
 * Routes each change of an entity's activity to its engine while it is inserted, and otherwise
 * writes the flag directly. The two readiness checks poll the entity's own actions and persistent
 * interactions; the engine asks the first before contact wakes a sleeper.
 */
#include "core/tvk_entity.h"

#include "core/tvk_action.h"
#include "core/tvk_engine.h"
#include "core/tvk_entityinteraction.h"

#include <algorithm>

namespace tvk {

Entity::Entity(Entity const& other)
    : Item(other), active(other.active), type(other.type), entityEventHandler(other.entityEventHandler)
{}

Entity& Entity::operator=(Entity const& other)
{
    Item::operator=(other);
    type = other.type;
    entityEventHandler = other.entityEventHandler;
    // Writing the flag of an inserted entity here would put it at odds with the engine's set of
    // active entities, which the step walks.
    if (!engine)
        active = other.active;
    return *this;
}

void Entity::setActive(bool isActive)
{
    if (engine)
        engine->setActive(this, isActive);
    else
        active = isActive;
}

void Entity::requestActivation()
{
    if (engine)
        engine->requestActivation(this);
    else
        active = true;
}

void Entity::requestDeactivation()
{
    if (engine)
        engine->requestDeactivation(this);
    else
        active = false;
}

void Entity::requestNotification()
{
    // Outside an engine the request is dropped, not kept for a later insertion.
    if (engine)
        engine->requestNotification(this);
}

bool Entity::canActivate() const
{
    // An entity with neither actions nor interactions agrees. The first refusal ends the search,
    // so later ones may not be asked.
    return std::all_of(actions.begin(), actions.end(), [](Action const* action) { return action->canActivate(); }) &&
           std::all_of(persistentInteractions.begin(), persistentInteractions.end(),
                       [](Interaction const* interaction) { return interaction->canActivate(); });
}

bool Entity::canDeactivate() const
{
    return std::all_of(actions.begin(), actions.end(), [](Action const* action) { return action->canDeactivate(); }) &&
           std::all_of(persistentInteractions.begin(), persistentInteractions.end(),
                       [](Interaction const* interaction) { return interaction->canDeactivate(); });
}

} // namespace tvk
