#pragma once

#include "character/tvk_charactermotionevent.h"
#include "core/tvk_module.h"
#include "foundation/tvk_pool.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

namespace tvk {

class Character;
class CharacterGeometry;

/// Makes characters collide and keeps their bones in step with their bodies. Insert it after the `RigidBodyModule`.
class TVK_API CharacterModule : public Module {
    TVK_ITEM(CharacterModule, Module, 8001)

public:
    CharacterModule();
    CharacterModule(CharacterModule const&) = delete;
    CharacterModule& operator=(CharacterModule const&) = delete;
    ~CharacterModule() override;

    /// An event for `character` to queue; it returns to the module at the end of the step.
    CharacterMotionEvent* getMotionEvent(Character* character);

    /// Finds the nearest capsule of any character, awake or not, along a ray without end. False, with the outputs
    /// untouched, when there is none. Any output may be null.
    bool raycast(Point const& origin, Direction const& direction, CharacterGeometry** geometry = nullptr,
                 Point* point = nullptr, Direction* normal = nullptr) const;

    /// Makes characters, their elements, bones, joints and bodies.
    Item* createInstanceOf(unsigned int classId) override;

protected:
    void onInsert() override;
    void onRemove() override;
    void beforeInteract(float dt) override;
    void afterUpdate(float dt) override;
    void endSimulationStep(float dt) override;
    void onItemInserted(Item* item) override;
    void onItemRemoved(Item* item) override;

private:
    void relinkCharacters();
    void recycleMotionEvents();

    Pool<CharacterMotionEvent> motionEventPool;
    Array<CharacterMotionEvent*> usedMotionEvents;
};

} // namespace tvk
