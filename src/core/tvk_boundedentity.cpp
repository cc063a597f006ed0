#include "core/tvk_boundedentity.h"

#include "core/tvk_engine.h"
#include "foundation/tvk_assert.h"

namespace tvk {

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
    if (!element)
        fatalError("BoundedEntity::insertElement: the element is null");
    if (element->getBoundedEntity())
        fatalError("BoundedEntity::insertElement: the element belongs to an entity already (remove it there first)");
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
    if (!element || element->getBoundedEntity() != this)
        fatalError("BoundedEntity::removeElement: the element is not one of this entity's");
    if (Engine* const world = getEngine()) {
        // A hook may remove the same element, or delete it along with this entity. Its taking this entity out of the
        // engine leaves the element to unlink here.
        RemovalWatch const watch = RemovalWatch::forUnlinking(element);
        world->onElementRemoved(element);
        if (watch.isRemoved())
            return;
        invalidateBounds();
        onElementRemoved();
        if (watch.isRemoved())
            return;
        changeVersion();
        RemovalWatch::reportRemoval(world, element);
    }
    elements.remove(element);
    element->setBoundedEntity(nullptr);
    RemovalWatch::reportUnlinked(element);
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
