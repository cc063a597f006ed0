#include "core/tvk_boundedentity.h"

#include "core/tvk_engine.h"

namespace tvk {

namespace {

/// Notes that an element left its owner's list, which a `RemovalWatch` cannot tell from the owner leaving the engine.
class UnlinkWatch {
public:
    explicit UnlinkWatch(Element const* element) : element(element), outer(innermost) { innermost = this; }
    UnlinkWatch(UnlinkWatch const&) = delete;
    UnlinkWatch& operator=(UnlinkWatch const&) = delete;
    ~UnlinkWatch() { innermost = outer; }

    bool isUnlinked() const { return element == nullptr; }

    static void reportUnlinked(Element const* unlinked)
    {
        for (UnlinkWatch* watch = innermost; watch; watch = watch->outer) {
            if (watch->element == unlinked)
                watch->element = nullptr;
        }
    }

private:
    static inline UnlinkWatch* innermost = nullptr;

    Element const* element = nullptr;
    UnlinkWatch* outer = nullptr;
};

} // namespace

BoundedEntity& BoundedEntity::operator=(BoundedEntity const& other)
{
    Entity::operator=(other);
    changeVersion();
    invalidateBounds();
    return *this;
}

BoundedEntity::~BoundedEntity()
{
    while (Element* const element = elements.getHead()) {
        removeElement(element);
        delete element;
    }
}

void BoundedEntity::insertElement(Element* element)
{
    elements.insert(element);
    element->setBoundedEntity(this);

    Engine* const world = getEngine();
    if (!world)
        return;
    RemovalWatch const watch(world, this);
    world->onElementInserted(element);
    if (watch.isRemoved())
        return;
    invalidateBounds();
    onElementInserted();
    if (!watch.isRemoved())
        changeVersion();
}

void BoundedEntity::removeElement(Element* element)
{
    TVK_ASSERT(element->getBoundedEntity() == this);
    if (Engine* const world = getEngine()) {
        // A hook may remove the same element, or delete it along with this entity.
        UnlinkWatch watch(element);
        world->onElementRemoved(element);
        if (watch.isUnlinked())
            return;
        invalidateBounds();
        onElementRemoved();
        if (watch.isUnlinked())
            return;
        changeVersion();
        world->reportRemovalToWatches(element);
    }
    elements.remove(element);
    element->setBoundedEntity(nullptr);
    UnlinkWatch::reportUnlinked(element);
}

bool BoundedEntity::canInteractWith(BoundedEntity* other)
{
    TVK_ASSERT(isInsertedIntoEngine());
    return getEngine()->canInteract(this, other);
}

void BoundedEntity::invalidateBounds()
{
    if (boundsInvalid || !isInsertedIntoEngine())
        return;
    getEngine()->invalidateBounds(this);
    boundsInvalid = true;
}

void BoundedEntity::reportChangedBounds()
{
    for (Element* element : elements) {
        // A first box has to reach the detector even if it equals the stored one, as that of a point can.
        if (element->isRegistered() && (element->updateBounds() || element->stage == Element::Stage::AWAITING_BOUNDS))
            getEngine()->makeElementDirty(element);
    }
    boundsInvalid = false;
}

} // namespace tvk
