/*
 * Passes single rows of a module's pair table on to its engine.
 */
#include "core/tvk_module.h"

#include "core/tvk_engine.h"

namespace tvk {

Module& Module::operator=(Module const& other)
{
    // The engine pointer is not copied, so the target keeps its own.
    Item::operator=(other);
    return *this;
}

void Module::registerPair(InteractionPair const& pair)
{
    engine->registerVolatileInteraction(pair.typeA, pair.typeB, pair.createPrototype());
}

void Module::unregisterPair(InteractionPair const& pair)
{
    engine->unregisterVolatileInteraction(pair.typeA, pair.typeB);
}

} // namespace tvk
