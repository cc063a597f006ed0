/*
 * Derives an interaction's activity and engine from its two entities at each call instead of
 * storing them, so a retired pair, whose entities are null, is inactive and in no engine.
 */
#include "core/tvk_interaction.h"

#include "core/tvk_engine.h"

namespace tvk {

namespace {

bool isAwake(Entity const* entity)
{
    return entity && entity->isActive();
}

Engine* getEngineOf(Entity const* entity)
{
    return entity ? entity->getEngine() : nullptr;
}

} // namespace

Interaction& Interaction::operator=(Interaction const& other)
{
    // The stage, last run step and notification flag stay the target's own.
    Item::operator=(other);
    interactionEventHandler = other.interactionEventHandler;
    return *this;
}

bool Interaction::isActive() const
{
    return isAwake(getEntity1()) || isAwake(getEntity2());
}

Engine* Interaction::getEngine() const
{
    Engine* const engine = getEngineOf(getEntity1());
    return engine ? engine : getEngineOf(getEntity2());
}

void Interaction::requestNotification()
{
    if (Engine* const engine = getEngineOf(getEntity1()))
        engine->requestNotification(this);
}

} // namespace tvk
