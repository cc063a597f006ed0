#pragma once

#include "core/tvk_module.h"

namespace tvk {

/// Lets the shape casts of an engine see its rigid bodies and characters.
class TVK_API ShapeCastModule : public Module {
    TVK_ITEM(ShapeCastModule, Module, 11000)

public:
    /// The cast, its event, the four elements and every class of pair.
    Item* createInstanceOf(unsigned int classId) override;

protected:
    void onInsert() override;
    void onRemove() override;
};

} // namespace tvk
