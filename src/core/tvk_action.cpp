/*
 * Passes an action's questions on to its entity; a default-constructed action has none, so it
 * reports no engine and no activity, and its notification requests do nothing.
 */
#include "core/tvk_action.h"

#include "core/tvk_engine.h"
#include "foundation/tvk_assert.h"

namespace tvk {

Action::Action(Entity* actor) : entity(actor)
{
    if (!actor)
        fatalError("Action::Action: the entity is null");
}

Engine* Action::getEngine() const
{
    return entity ? entity->getEngine() : nullptr;
}

bool Action::isActive() const
{
    return entity && entity->isActive();
}

void Action::requestNotification()
{
    if (Engine* const engine = getEngine())
        engine->requestNotification(this);
}

} // namespace tvk
