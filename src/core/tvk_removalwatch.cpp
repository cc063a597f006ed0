#include "core/tvk_removalwatch.h"

#include "core/tvk_engine.h"

namespace tvk {

RemovalWatch::RemovalWatch(Engine* engine, Item const* item) : engine(engine), item(item)
{
    if (engine) {
        outer = engine->innermostWatch;
        engine->innermostWatch = this;
    }
}

RemovalWatch::RemovalWatch(Engine* engine, Element const* element)
    : RemovalWatch(engine, static_cast<Item const*>(element))
{
    owner = element->getBoundedEntity();
}

RemovalWatch::~RemovalWatch()
{
    if (engine) {
        TVK_ASSERT(engine->innermostWatch == this);
        engine->innermostWatch = outer;
    }
}

} // namespace tvk
