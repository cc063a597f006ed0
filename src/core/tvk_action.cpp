#include "core/tvk_action.h"

#include "core/tvk_engine.h"

namespace tvk {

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
