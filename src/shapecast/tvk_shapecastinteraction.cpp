#include "shapecast/tvk_shapecastinteraction.h"

namespace tvk {

bool ShapeCastInteraction::cast(float length, bool force)
{
    if (!dirty && !force && !(lastLength < length))
        return false;
    dirty = forceCast(length);
    lastLength = length;
    return dirty;
}

void ShapeCastInteraction::onInsert()
{
    if (!getElement1()->hasCapability(ShapeCastElement::classID()))
        swapElements();
    dirty = true;
    getShapeCast()->dirty = true;
}

void ShapeCastInteraction::onRemove()
{
    // The cast's results may name the target, which may be about to be deleted.
    getShapeCast()->dirty = true;
}

void ShapeCastInteraction::onInteract(float /*dt*/)
{
    if (getEntity2()->isActive() || getShapeCast()->isDirty())
        dirty = true;
}

} // namespace tvk
